#pragma once

#include "platform/groupwise/GroupWiseObjects.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// One attachment of a read message: the temporary file it was saved to and its own name.
struct TGWAttachments
{
    QString SaveFileName;
    QString OriginalFileName;
};

// A fax message as the viewer holds it: its fields, its attachments saved to temporary files and
// the message object. The files belong to whoever keeps the record (DeleteFiles).
class TCachedMessage
{
public:
    QString MessageId;
    QString ClassName;
    QString BodyText;
    QString Subject;
    QList<TGWAttachments> Attachment;
    IGWMessagePtr FGWMessage;

    // Reads the message and saves every attachment. With `skipFailedAttachments` an attachment
    // that cannot be saved is left empty; otherwise its exception ends the read. Returns nullptr
    // when `interrupted` answers true between two attachments. Whenever no record is returned, the
    // files saved on the way are deleted again.
    static std::unique_ptr<TCachedMessage> Read(const IGWMessagePtr &message, bool skipFailedAttachments,
                                                const std::function<bool()> &interrupted = {});

    // Deletes every saved file with its PDF twin, each with its ".tmp" twin.
    void DeleteFiles() const;
    // The PDF twin of a saved attachment: the same name with the extension ".pdf".
    static QString PdfTwin(const QString &file);
};

using TCachedMessagePtr = std::shared_ptr<TCachedMessage>;
