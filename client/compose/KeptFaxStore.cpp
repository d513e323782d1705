#include "client/compose/KeptFaxStore.h"

#include "commons_clients/system/FileHelpers.h"
#include "documents/capture/SendRecord.h"
#include "platform/system/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcKeptFaxes, "qv.compose")

constexpr char FieldsFile[] = "fax.json";
// The documents, under the names the user knows (one fax lists each name once).
constexpr char PagesFolder[] = "pages";
// The fields of a fax are a few kilobytes; a larger file is not one of ours.
constexpr qint64 MaxFieldsBytes = 16 * 1024 * 1024;
constexpr QFileDevice::Permissions PrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions PrivateFolder = PrivateFile | QFileDevice::ExeOwner;
// A fax's folder moved aside while a file system that cannot exchange two folders puts its new
// one in place: the name carries the id, so a start after a crash in between puts it back.
constexpr char AsidePrefix[] = ".old-";

// A send's thread records its moments beside a kept fax while a quit may keep the same fax anew:
// one at a time, so the record is neither written into a folder that is being replaced nor lost.
std::mutex recordMutex;

// A valid file name for a document listed as `listed`, none of `taken` (without case).
QString pageName(const QString &listed, const QStringList &taken)
{
    QString name = MakeValidFileName(listed, QStringLiteral("_"), 150);
    if (name.startsWith(u'.'))
        name.prepend(u'_');
    const QFileInfo info(name);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString candidate = name;
    for (int n = 2; taken.contains(candidate, Qt::CaseInsensitive) || candidate.isEmpty(); ++n)
        candidate = QStringLiteral("%1_%2%3").arg(info.completeBaseName()).arg(n).arg(suffix);
    return candidate;
}

void fail(QString *error, const QString &text)
{
    qCWarning(lcKeptFaxes).noquote() << "fax not kept:" << text;
    if (error)
        *error = text;
}

QJsonArray toArray(const QStringList &list)
{
    QJsonArray array;
    for (const QString &item : list)
        array.append(item);
    return array;
}

QStringList fromArray(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list << item.toString();
    return list;
}

} // namespace

TKeptFaxStore::TKeptFaxStore(const QString &folder) : m_folder(folder.isEmpty() ? DefaultFolder() : folder) {}

QString TKeptFaxStore::DefaultFolder()
{
    const QString data = UserFolders::EnvironmentMacroValue(QStringLiteral("LOCALAPPDATA"));
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("quorvane/KeptFaxes"));
}

bool TKeptFaxStore::validId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    return pattern.match(id).hasMatch();
}

QString TKeptFaxStore::folderOf(const QString &id) const
{
    return validId(id) && !m_folder.isEmpty() ? QDir(m_folder).filePath(id) : QString();
}

bool TKeptFaxStore::Keep(QString &id, const TKeptFax &fax, QString *error)
{
    if (m_folder.isEmpty()) {
        fail(error, QStringLiteral("no data folder"));
        return false;
    }
    // The program's data folder is private too (others refuse it otherwise).
    const QString program = QFileInfo(m_folder).absolutePath();
    QString why;
    if (!UserFolders::EnsurePrivateFolderWithParents(program, &why) ||
        !UserFolders::EnsurePrivateFolder(m_folder, &why)) {
        fail(error, why);
        return false;
    }
    if (id.isEmpty())
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!validId(id)) {
        fail(error, QStringLiteral("invalid id %1").arg(id));
        return false;
    }
    // Written aside and put in place whole (a temporary folder is the user's alone).
    QTemporaryDir made(QDir(m_folder).filePath(QStringLiteral(".new-XXXXXX")));
    if (!made.isValid()) {
        fail(error, made.errorString());
        return false;
    }
    QJsonArray pages;
    const QDir pagesFolder(made.filePath(QLatin1String(PagesFolder)));
    if (!fax.pages.isEmpty() && !QDir().mkdir(pagesFolder.path(), PrivateFolder)) {
        fail(error, QStringLiteral("cannot write %1").arg(pagesFolder.path()));
        return false;
    }
    QStringList taken;
    for (qsizetype i = 0; i < fax.pages.size(); ++i) {
        const QFileInfo source(fax.pages.at(i));
        const QString name =
            pageName(fax.pageNames.value(i).isEmpty() ? source.fileName() : fax.pageNames.at(i), taken);
        taken << name;
        const QString copy = pagesFolder.filePath(name);
        if (!source.isFile() || !QFile::copy(source.absoluteFilePath(), copy) ||
            !QFile::setPermissions(copy, PrivateFile)) {
            fail(error, QStringLiteral("cannot copy %1").arg(source.absoluteFilePath()));
            return false;
        }
        pages.append(QLatin1String(PagesFolder) + QLatin1Char('/') + name);
    }
    QJsonObject fields{{"recipients", fax.recipientsText},
                       {"typedNumbers", fax.typedNumbers},
                       {"subject", fax.subject},
                       {"plainBody", fax.plainBody},
                       {"richBody", fax.richBodyHtml},
                       {"pages", pages},
                       {"pageNames", toArray(fax.pageNames)},
                       {"kept", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    if (fax.failedAt.isValid()) {
        fields.insert("failed", fax.failedAt.toUTC().toString(Qt::ISODateWithMs));
        fields.insert("failure", fax.failure);
    }
    QSaveFile file(made.filePath(QLatin1String(FieldsFile)));
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(PrivateFile) ||
        file.write(QJsonDocument(fields).toJson()) < 0 || !file.commit()) {
        fail(error, file.errorString());
        return false;
    }
    const QString target = folderOf(id);
    const std::lock_guard lock(recordMutex);
    // What became of a send of this fax stays with it; a fax the form knows to be in doubt is
    // recorded so when nothing was recorded beside it yet.
    const TSendRecord record = TSendRecord::ForJobFolder(target);
    const TSendRecord newRecord = TSendRecord::ForJobFolder(made.path());
    if (record.Exists() && !QFile::copy(record.Path(), newRecord.Path())) {
        fail(error, QStringLiteral("cannot copy %1").arg(record.Path()));
        return false;
    }
    if (fax.inDoubtSince.isValid() && !record.WasSent(0) && !record.IsInDoubt(0) &&
        !newRecord.MarkInDoubt(0, 1, fax.inDoubtMessageId, fax.inDoubtSince)) {
        fail(error, QStringLiteral("cannot write %1").arg(newRecord.Path()));
        return false;
    }
    if (!putInPlace(made.path(), target, id)) {
        fail(error, QStringLiteral("cannot write %1").arg(target));
        return false;
    }
    // After an exchange the temporary folder holds what was kept before; it goes with it.
    made.setAutoRemove(QFileInfo::exists(made.path()));
    return true;
}

bool TKeptFaxStore::putInPlace(const QString &made, const QString &target, const QString &id) const
{
    const QByteArray from = QFile::encodeName(made);
    const QByteArray to = QFile::encodeName(target);
    if (::rename(from.constData(), to.constData()) == 0)
        return true; // nothing was kept under the id yet (or an empty folder was)
    if (errno != EEXIST && errno != ENOTEMPTY)
        return false;
    // One step: the id names the old folder or the new one at every moment.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // The file system cannot exchange: the old folder steps aside under a name that carries the id.
    const QString aside = asideOf(id);
    QDir(aside).removeRecursively();
    if (!QDir().rename(target, aside))
        return false;
    if (!QDir().rename(made, target)) {
        QDir().rename(aside, target);
        return false;
    }
    QDir(aside).removeRecursively();
    return true;
}

QString TKeptFaxStore::asideOf(const QString &id) const
{
    return QDir(m_folder).filePath(QLatin1String(AsidePrefix) + id);
}

QFileInfoList TKeptFaxStore::entries() const
{
    if (m_folder.isEmpty())
        return {};
    return QDir(m_folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
}

TKeptFaxStore::TEntry TKeptFaxStore::classify(const QFileInfo &entry, QString &id) const
{
    const QString name = entry.fileName();
    if (name.startsWith(QLatin1Char('.'))) {
        // Left by a keeping that a crash cut short. A fax moved aside whose new folder never came
        // goes back under its id; anything else is a half-written copy of a fax that still stands.
        id = name.mid(qsizetype(sizeof(AsidePrefix)) - 1);
        if (name.startsWith(QLatin1String(AsidePrefix)) && validId(id) && !QFileInfo::exists(folderOf(id)))
            return TEntry::SetAside;
        return TEntry::Leftover;
    }
    id = name;
    if (!validId(name))
        return TEntry::Foreign;
    const QFileInfo fields(QDir(entry.absoluteFilePath()).filePath(FieldsFile));
    if (fields.isFile())
        return TEntry::Kept;
    // Only the record of a send of a form that was never kept: its fax went with its form.
    return fields.exists() ? TEntry::Foreign : TEntry::RecordOnly;
}

QStringList TKeptFaxStore::Ids() const
{
    QFileInfoList kept;
    for (const QFileInfo &entry : entries()) {
        QString id;
        switch (classify(entry, id)) {
        case TEntry::Kept:
            kept << entry;
            break;
        case TEntry::SetAside:
            if (QDir().rename(entry.absoluteFilePath(), folderOf(id))) {
                kept << QFileInfo(folderOf(id));
                break;
            }
            [[fallthrough]];
        case TEntry::Leftover:
        case TEntry::RecordOnly:
            QDir(entry.absoluteFilePath()).removeRecursively();
            break;
        case TEntry::Foreign:
            break;
        }
    }
    std::sort(kept.begin(), kept.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return QFileInfo(QDir(a.absoluteFilePath()).filePath(FieldsFile)).lastModified() <
               QFileInfo(QDir(b.absoluteFilePath()).filePath(FieldsFile)).lastModified();
    });
    QStringList ids;
    for (const QFileInfo &entry : kept)
        ids << entry.fileName();
    return ids;
}

bool TKeptFaxStore::HasKept() const
{
    // Looks only: a fax set aside by a cut-short keeping is put back by the next Ids().
    const QFileInfoList found = entries();
    return std::any_of(found.begin(), found.end(), [this](const QFileInfo &entry) {
        QString id;
        const TEntry kind = classify(entry, id);
        return kind == TEntry::Kept || kind == TEntry::SetAside;
    });
}

bool TKeptFaxStore::Load(const QString &id, TKeptFax &fax) const
{
    const QString folder = folderOf(id);
    if (folder.isEmpty())
        return false;
    QFile file(QDir(folder).filePath(QLatin1String(FieldsFile)));
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFieldsBytes)
        return false;
    const QJsonObject fields = QJsonDocument::fromJson(file.readAll()).object();
    if (fields.isEmpty())
        return false;
    fax = TKeptFax();
    fax.recipientsText = fields.value("recipients").toString();
    fax.typedNumbers = fields.value("typedNumbers").toString();
    fax.subject = fields.value("subject").toString();
    fax.plainBody = fields.value("plainBody").toString();
    fax.richBodyHtml = fields.value("richBody").toString();
    fax.pageNames = fromArray(fields.value("pageNames"));
    fax.failedAt = QDateTime::fromString(fields.value("failed").toString(), Qt::ISODateWithMs).toLocalTime();
    if (fax.failedAt.isValid())
        fax.failure = fields.value("failure").toString();
    for (const QString &name : fromArray(fields.value("pages"))) {
        // Only files of the fax's own folder (or its pages folder).
        const QString page = name.startsWith(QLatin1String(PagesFolder) + QLatin1Char('/'))
                                 ? name.mid(qsizetype(sizeof(PagesFolder)))
                                 : name;
        if (page.isEmpty() || page.contains(QLatin1Char('/')) || page.startsWith(QLatin1Char('.')))
            return false;
        // Joined as text: QDir takes a name that starts with ':' for one of the program's own resources.
        fax.pages << folder + QLatin1Char('/') + name;
    }
    const TSendRecord record = TSendRecord::ForJobFolder(folder);
    TSendRecord::TDoubt doubt;
    if (record.IsInDoubt(0, &doubt)) {
        fax.inDoubtSince = doubt.since;
        fax.inDoubtMessageId = doubt.messageId;
    }
    return true;
}

bool TKeptFaxStore::recordFolder(const QString &id, QString &folder) const
{
    folder = folderOf(id);
    if (folder.isEmpty())
        return false;
    // A fax not kept yet gets a folder for its record, which its keeping takes over.
    QString why;
    if (!QFileInfo(folder).isDir() &&
        (!UserFolders::EnsurePrivateFolderWithParents(QFileInfo(m_folder).absolutePath(), &why) ||
         !UserFolders::EnsurePrivateFolder(m_folder, &why) || !UserFolders::EnsurePrivateFolder(folder, &why))) {
        qCWarning(lcKeptFaxes).noquote() << "the send of a fax cannot be recorded:" << why;
        return false;
    }
    return true;
}

bool TKeptFaxStore::MarkInDoubt(const QString &id, const QString &messageId) const
{
    const std::lock_guard lock(recordMutex);
    QString folder;
    return recordFolder(id, folder) && TSendRecord::ForJobFolder(folder).MarkInDoubt(0, 1, messageId);
}

bool TKeptFaxStore::MarkSent(const QString &id) const
{
    const std::lock_guard lock(recordMutex);
    QString folder;
    return recordFolder(id, folder) && TSendRecord::ForJobFolder(folder).MarkSent(0, 1);
}

bool TKeptFaxStore::WasSent(const QString &id) const
{
    const QString folder = folderOf(id);
    return !folder.isEmpty() && TSendRecord::ForJobFolder(folder).WasSent(0);
}

void TKeptFaxStore::Forget(const QString &id)
{
    const QString folder = folderOf(id);
    if (folder.isEmpty())
        return;
    const std::lock_guard lock(recordMutex);
    QDir(folder).removeRecursively();
    QDir(asideOf(id)).removeRecursively();
}
