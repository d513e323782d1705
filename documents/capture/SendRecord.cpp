/*
 * Keeps what became of each fax of one job in a small text file of key=value lines, which is
 * re-read and rewritten whole. Each change reads the record and starts from an empty one when the
 * record is unreadable or belongs to a different state of its scan file. It then changes one list
 * and writes everything back through AtomicFile. A scan file's record sits in the record folder
 * under the SHA-1 of the file's absolute path and carries the file's size and time of change, so a
 * rewritten file no longer matches. Every record is stamped with a per-process id, which tells a
 * crashed earlier run from this one.
 */
#include "documents/capture/SendRecord.h"

#include "platform/settings/AtomicFile.h"
#include "platform/system/UserFolders.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcSendRecord, "qv.capture")

constexpr char JobRecordName[] = "sent.rec";
// Both the name given to scan records and the pattern RemoveFinishedScanRecords looks for.
constexpr char ScanRecordSuffix[] = ".rec";
// A record is a few short lines; anything larger is not one.
constexpr qint64 MaxRecordBytes = 64 * 1024;

// "0,2,3": fax numbers.
QList<int> faxList(const QByteArray &text)
{
    QList<int> faxes;
    // Empty or non-numeric items are dropped: "0,,x,3" gives [0, 3].
    for (const QByteArray &fax : text.split(','))
        if (bool ok = false; !fax.isEmpty() && (fax.toInt(&ok), ok))
            faxes << fax.toInt();
    return faxes;
}

// An empty list gives empty text, which faxList reads back as an empty list.
QByteArray faxListText(const QList<int> &faxes)
{
    QByteArrayList text;
    for (const int fax : faxes)
        text << QByteArray::number(fax);
    return text.join(',');
}

// This run of the program, told apart from the run that wrote a record.
const QByteArray &thisRun()
{
    // Made once per process, at the first call; in the Id128 form it is 32 hex digits with no
    // braces or dashes.
    static const QByteArray run = QUuid::createUuid().toByteArray(QUuid::Id128);
    return run;
}

} // namespace

void TSendRecord::Remove() const
{
    if (IsNull())
        return;
    const QFileInfo record(m_path);
    QFile::remove(m_path);
    QFile::remove(m_path + QStringLiteral(".lock"));
    // Besides the record and its ".lock", this removes every entry (hidden ones too) named as a
    // dot, the record's file name and any suffix, in the record's folder.
    const QDir folder = record.absoluteDir();
    for (const QString &copy : folder.entryList({QLatin1Char('.') + record.fileName() + QStringLiteral(".*")},
                                                QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder.filePath(copy));
}

TSendRecord TSendRecord::ForJobFolder(const QString &jobFolder)
{
    TSendRecord record;
    // An empty folder gives a null record that reads and writes nothing.
    if (!jobFolder.isEmpty())
        record.m_path = QDir(jobFolder).filePath(QLatin1String(JobRecordName));
    return record;
}

QString TSendRecord::DefaultScanRecordFolder()
{
    const QString data = UserFolders::EnvironmentMacroValue(QStringLiteral("LOCALAPPDATA"));
    // No LOCALAPPDATA gives an empty folder, and so null scan records.
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("quorvane/ScanJobs"));
}

TSendRecord TSendRecord::ForScanFile(const QString &scanFile, const QString &recordFolder)
{
    TSendRecord record;
    // Either path empty: a null record, on which every Mark* fails and every query answers no.
    if (recordFolder.isEmpty() || scanFile.isEmpty())
        return record;
    const QFileInfo info(scanFile);
    record.m_scanFile = info.absoluteFilePath();
    record.m_size = info.size();
    record.m_modified = info.lastModified().toMSecsSinceEpoch();
    // The same absolute path always gives the same 40 hex digits and so the same record file; size
    // and time are compared only in matches.
    const QByteArray name = QCryptographicHash::hash(record.m_scanFile.toUtf8(), QCryptographicHash::Sha1).toHex();
    record.m_path = QDir(recordFolder).filePath(QString::fromLatin1(name) + QLatin1String(ScanRecordSuffix));
    return record;
}

void TSendRecord::RemoveFinishedScanRecords(const QString &recordFolder)
{
    if (recordFolder.isEmpty())
        return;
    const QFileInfoList records =
        QDir(recordFolder)
            .entryInfoList({QStringLiteral("*") + QLatin1String(ScanRecordSuffix)}, QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo &entry : records) {
        TSendRecord record;
        record.m_path = entry.absoluteFilePath();
        const TContent content = record.read();
        // A record stays only if it parses, names a file, sits under that file's own hash name,
        // and the file still exists with the same size and time; anything else, unreadable or
        // oversized files included, is deleted.
        if (content.valid && !content.file.isEmpty()) {
            const TSendRecord now = ForScanFile(content.file, recordFolder);
            if (now.m_path == record.m_path && QFileInfo::exists(content.file) && now.matches(content))
                continue;
        }
        QFile::remove(record.m_path);
    }
}

TSendRecord::TContent TSendRecord::read() const
{
    TContent content;
    if (m_path.isEmpty())
        return content;
    QFile file(m_path);
    // Valid means only that the file could be opened and is at most 64 KiB: an empty file is a
    // valid record with every field at its default.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxRecordBytes)
        return content;
    content.valid = true;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        // Lines with no '=' or with '=' first are skipped, and unknown keys are ignored; a
        // repeated key keeps its last value, except doubt, which adds an entry.
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == "file")
            content.file = QString::fromUtf8(value);
        else if (key == "size")
            content.size = value.toLongLong();
        else if (key == "modified")
            content.modified = value.toLongLong();
        else if (key == "run")
            content.run = value;
        else if (key == "faxes")
            content.faxes = value.toInt();
        else if (key == "doubt") {
            // fax, milliseconds since the epoch, Message-ID
            const QList<QByteArray> parts = value.split(' ');
            bool ok = false;
            TDoubt doubt;
            doubt.fax = parts.value(0).toInt(&ok);
            // "doubt=1 5000 id" gives fax 1, since 5000 ms after the epoch, Message-ID "id"; a bad
            // fax number or a missing time drops the line, and a missing ID leaves it empty.
            if (!ok || parts.size() < 2)
                continue;
            doubt.since = QDateTime::fromMSecsSinceEpoch(parts.at(1).toLongLong());
            doubt.messageId = QString::fromUtf8(parts.value(2));
            content.doubts << doubt;
        } else if (key == "sent")
            content.sent = faxList(value);
        else if (key == "kept")
            content.kept = faxList(value);
    }
    return content;
}

bool TSendRecord::matches(const TContent &content) const
{
    // A job folder's record is the job's; a scan file's only while the file is the same one.
    return m_scanFile.isEmpty() ||
           (content.file == m_scanFile && content.size == m_size && content.modified == m_modified);
}

bool TSendRecord::write(const TContent &content) const
{
    if (m_path.isEmpty())
        return false;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_scanFile.isEmpty()) {
        // The program's data folder is private too (others refuse it otherwise).
        const QString program = QFileInfo(folder).absolutePath();
        QDir().mkpath(QFileInfo(program).absolutePath());
        QString why;
        if (!UserFolders::EnsurePrivateFolder(program, &why) || !UserFolders::EnsurePrivateFolder(folder, &why)) {
            qCWarning(lcSendRecord) << "cannot keep the record of a scan job:" << why;
            return false;
        }
    }
    // A job folder that has gone is not made again for its record alone.
    if (!QFileInfo(folder).isDir()) {
        qCWarning(lcSendRecord) << "cannot write the send record: its folder has gone:" << folder;
        return false;
    }
    QByteArray text;
    if (!m_scanFile.isEmpty())
        text += "file=" + m_scanFile.toUtf8() + "\nsize=" + QByteArray::number(m_size) +
                "\nmodified=" + QByteArray::number(m_modified) + '\n';
    // faxes is written even when unknown (-1); kept appears only when non-empty, and there is one
    // doubt line per entry.
    text += "run=" + thisRun() + "\nfaxes=" + QByteArray::number(content.faxes) +
            "\nsent=" + faxListText(content.sent) + '\n';
    if (!content.kept.isEmpty())
        text += "kept=" + faxListText(content.kept) + '\n';
    for (const TDoubt &doubt : content.doubts)
        text += "doubt=" + QByteArray::number(doubt.fax) + ' ' + QByteArray::number(doubt.since.toMSecsSinceEpoch()) +
                ' ' + doubt.messageId.toUtf8() + '\n';
    // Written, synced, renamed into place and the folder synced, each step checked: a record that
    // did not reach the disk is reported, never taken for one that did.
    QString why;
    // The record is readable and writable by its owner only.
    if (!AtomicFile::write(m_path, text, QFileDevice::ReadOwner | QFileDevice::WriteOwner, true, &why) ||
        !AtomicFile::syncFolder(m_path, &why)) {
        qCWarning(lcSendRecord).noquote() << "cannot write the send record" << m_path << why;
        return false;
    }
    return true;
}

// A matching earlier run's content is kept and restamped with this run. Anything else, including
// this run's own record, is replaced by an empty one (faxes -1, no lists), so a second call in the
// same run resets the job.
bool TSendRecord::MarkTaken() const { return write(FromEarlierRun() ? read() : TContent()); }

bool TSendRecord::MarkInDoubt(int fax, int faxes, const QString &messageId) const
{
    return MarkInDoubt(fax, faxes, messageId, QDateTime::currentDateTime());
}

bool TSendRecord::MarkInDoubt(int fax, int faxes, const QString &messageId, const QDateTime &since) const
{
    TContent content = read();
    // A stale or unreadable record starts afresh, so doubts about an earlier state of the file are
    // dropped.
    if (!content.valid || !matches(content))
        content = TContent();
    // At most one doubt per fax: a new one replaces the old.
    content.doubts.removeIf([fax](const TDoubt &doubt) { return doubt.fax == fax; });
    TDoubt doubt;
    doubt.fax = fax;
    doubt.since = since;
    // One word on its line: a Message-ID holds no blank or line break.
    doubt.messageId = messageId.simplified().remove(u' ');
    content.doubts << doubt;
    // The count only grows: -1 and 3 give 3.
    content.faxes = qMax(content.faxes, faxes);
    return write(content);
}

QList<TSendRecord::TDoubt> TSendRecord::InDoubt() const
{
    const TContent content = read();
    if (!content.valid || !matches(content))
        return {};
    return content.doubts;
}

bool TSendRecord::IsInDoubt(int fax, TDoubt *doubt) const
{
    // The first entry for the fax wins; MarkInDoubt keeps only one.
    for (const TDoubt &each : InDoubt())
        if (each.fax == fax) {
            if (doubt)
                *doubt = each;
            return true;
        }
    return false;
}

bool TSendRecord::MarkSent(int fax, int faxes) const
{
    TContent content = read();
    if (!content.valid || !matches(content))
        content = TContent();
    // Being sent ends the doubt; the list stays sorted: adding 1 to [0, 2] gives [0, 1, 2].
    content.doubts.removeIf([fax](const TDoubt &doubt) { return doubt.fax == fax; });
    if (!content.sent.contains(fax))
        content.sent << fax;
    std::sort(content.sent.begin(), content.sent.end());
    content.faxes = qMax(content.faxes, faxes);
    return write(content);
}

bool TSendRecord::MarkKept(int fax, int faxes) const
{
    TContent content = read();
    if (!content.valid || !matches(content))
        content = TContent();
    // Unlike MarkSent, this leaves any doubt about the fax in place and does not sort.
    if (!content.kept.contains(fax))
        content.kept << fax;
    content.faxes = qMax(content.faxes, faxes);
    return write(content);
}

bool TSendRecord::WasKept(int fax) const
{
    const TContent content = read();
    return content.valid && matches(content) && content.kept.contains(fax);
}

bool TSendRecord::WasSent(int fax) const
{
    const TContent content = read();
    return content.valid && matches(content) && content.sent.contains(fax);
}

bool TSendRecord::AllSent() const
{
    const TContent content = read();
    // faxes 3 with sent [0, 2] is false, since 1 is missing; an unknown count (-1) is always
    // false. Numbers at or above the count are not looked at.
    if (!content.valid || !matches(content) || content.faxes <= 0)
        return false;
    for (int fax = 0; fax < content.faxes; ++fax)
        if (!content.sent.contains(fax))
            return false;
    return true;
}

bool TSendRecord::FromEarlierRun() const
{
    const TContent content = read();
    // A record with no run line has an empty run, which differs from this run's, so it counts as
    // earlier.
    return content.valid && matches(content) && content.run != thisRun();
}

bool TSendRecord::Exists() const
{
    const TContent content = read();
    // Any matching record counts, even an empty file.
    return content.valid && matches(content);
}
