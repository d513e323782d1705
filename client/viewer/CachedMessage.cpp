/*
 * Reads a message into a TCachedMessage, saving each attachment to its own temporary file. Any
 * failure or interruption during Read deletes what was saved so far; the files of a returned
 * record go only through DeleteFiles. A TIFF attachment reserves its PDF twin's name at once, and
 * every deletion removes both names.
 */
#include "client/viewer/CachedMessage.h"

#include "client/viewer/ViewerRules.h"
#include "commons_clients/system/FileHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <stdexcept>

namespace {

void deleteSaved(const QList<TGWAttachments> &attachments)
{
    // An entry left empty by a skipped attachment has no file and is passed over.
    for (const TGWAttachments &attachment : attachments)
        if (!attachment.SaveFileName.isEmpty()) {
            DeleteFileAndTmpTwin(attachment.SaveFileName);
            DeleteFileAndTmpTwin(TCachedMessage::PdfTwin(attachment.SaveFileName));
        }
}

// A new temporary file for an attachment. A TIFF is shown through its PDF twin, so that twin's
// name is taken at once too: otherwise another attachment could be given it and be overwritten.
QString reserveFile(const QString &extension)
{
    const QString suffix = extension.toLower();
    if (suffix != QLatin1String("tif") && suffix != QLatin1String("tiff"))
        return GetTempFileNameWithExt(extension);
    QStringList taken;
    QString result;
    // Up to 16 names are tried. A name is kept only when its PDF twin can be created as a new
    // file, since NewOnly fails if the twin already exists. An empty result makes saveAttachment
    // throw.
    for (int attempt = 0; attempt < 16 && result.isEmpty(); ++attempt) {
        const QString file = GetTempFileNameWithExt(extension);
        if (file.isEmpty())
            break;
        QFile twin(TCachedMessage::PdfTwin(file));
        if (twin.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            result = file;
        else
            taken << file;
    }
    // The rejected names are removed only after the loop ends, whether or not a name was found.
    for (const QString &file : taken)
        QFile::remove(file);
    return result;
}

// Saves one attachment to a new temporary file; the file name is kept even when saving fails,
// so the caller can delete what was made.
TGWAttachments saveAttachment(const IGWAttachmentPtr &item)
{
    TGWAttachments result;
    if (!item)
        throw std::runtime_error("The attachment does not exist");
    const QString name = item->Filename();
    const QString file = reserveFile(ViewerRules::SafeExtension(name));
    if (file.isEmpty())
        throw std::runtime_error("No temporary file can be created");
    result.SaveFileName = file;
    try {
        item->Save(file);
    } catch (...) {
        // A failed save removes the reserved file and its PDF twin here, then rethrows so Read's
        // own cleanup also runs.
        DeleteFileAndTmpTwin(file);
        DeleteFileAndTmpTwin(TCachedMessage::PdfTwin(file));
        throw;
    }
    result.OriginalFileName = name;
    return result;
}

} // namespace

std::unique_ptr<TCachedMessage> TCachedMessage::Read(const IGWMessagePtr &message, bool skipFailedAttachments,
                                                     const std::function<bool()> &interrupted)
{
    if (!message)
        return nullptr;
    auto cached = std::make_unique<TCachedMessage>();
    cached->MessageId = message->MessageID();
    cached->ClassName = message->ClassName();
    cached->BodyText = message->BodyText();
    cached->Subject = message->Subject();
    cached->FGWMessage = message;
    try {
        const std::shared_ptr<IGWAttachments> attachments = message->Attachments();
        const int count = attachments ? attachments->Count() : 0;
        // Items are numbered from 1 to Count, and interruption is checked before each one,
        // including the first.
        for (int i = 1; i <= count; ++i) {
            if (interrupted && interrupted()) {
                deleteSaved(cached->Attachment);
                return nullptr;
            }
            if (!skipFailedAttachments) {
                cached->Attachment.append(saveAttachment(attachments->Item(i)));
                continue;
            }
            try {
                cached->Attachment.append(saveAttachment(attachments->Item(i)));
            } catch (const std::exception &) {
                // Only std::exception is absorbed here. The empty entry keeps each position in
                // Attachment aligned with its item number, while other exception types still end
                // the read.
                cached->Attachment.append(TGWAttachments());
            }
        }
    } catch (...) {
        deleteSaved(cached->Attachment);
        throw;
    }
    return cached;
}

void TCachedMessage::DeleteFiles() const { deleteSaved(Attachment); }

QString TCachedMessage::PdfTwin(const QString &file)
{
    const QFileInfo info(file);
    // completeBaseName drops only the last suffix: "/tmp/a.b.tif" gives "/tmp/a.b.pdf", and a bare
    // "a.tif" gives "./a.pdf".
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".pdf");
}
