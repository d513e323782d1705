#include "addins/word/MassFaxRunFiles.h"

#include "commons_clients/records/FaxEx.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kOwnerlessAgeSeconds = 3600;

// When the process began (clock ticks after boot, as text); empty when it does not run.
QString processStart(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray data = stat.read(4096);
    // After the name in brackets, which may hold anything: state is field 3, start time 22.
    const qsizetype name = data.lastIndexOf(')');
    if (name < 0)
        return QString();
    const QList<QByteArray> fields = data.mid(name + 2).split(' ');
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

// Whether the files of `run` may go: its program has ended, or (an older version's run, which
// names none) nothing has changed in them for an hour.
bool leftBehind(const QString &run, const struct stat &info)
{
    static const QRegularExpression owned(QStringLiteral("^[0-9a-f]{16}p(\\d{1,10})t(\\d{1,20})$"));
    static const QRegularExpression ownerless(QStringLiteral("^[0-9a-f]{16}$"));
    const QRegularExpressionMatch owner = owned.match(run);
    if (owner.hasMatch())
        return processStart(owner.captured(1).toLongLong()) != owner.captured(2);
    return ownerless.match(run).hasMatch() &&
           QDateTime::currentSecsSinceEpoch() - qint64(info.st_mtime) > kOwnerlessAgeSeconds;
}

} // namespace

TMassFaxRunFiles TMassFaxRunFiles::Create(const QString &workFolder)
{
    if (workFolder.isEmpty())
        return {};
    RemoveLeftBehind(workFolder);
    // Not the mass-fax id: that one travels in the fax order, this one only names files.
    const QString run = QStringLiteral("%1p%2t%3")
                            .arg(QUuid::createUuid().toString(QUuid::Id128).left(16))
                            .arg(::getpid())
                            .arg(processStart(::getpid()));
    TMassFaxRunFiles files(workFolder, run);
    const QByteArray folder = QFile::encodeName(files.MergedFolder());
    if (::mkdir(folder.constData(), 0700) != 0)
        return {};
    return files;
}

void TMassFaxRunFiles::RemoveLeftBehind(const QString &workFolder)
{
    if (workFolder.isEmpty())
        return;
    static const QRegularExpression runFolder(QStringLiteral("^bmSerienfax-([A-Za-z0-9]+)$"));
    static const QRegularExpression jobFile(QStringLiteral("^FaxEx-([A-Za-z0-9]+)\\.xml$"));
    const QDir work(workFolder);
    for (const QString &name : work.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch folder = runFolder.match(name);
        const QRegularExpressionMatch job = jobFile.match(name);
        if (!folder.hasMatch() && !job.hasMatch())
            continue;
        const QString path = work.filePath(name);
        struct stat info = {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid != ::getuid())
            continue;
        if (folder.hasMatch() && S_ISDIR(info.st_mode) && leftBehind(folder.captured(1), info))
            QDir(path).removeRecursively();
        else if (job.hasMatch() && S_ISREG(info.st_mode) && leftBehind(job.captured(1), info))
            QFile::remove(path);
    }
}

QString TMassFaxRunFiles::MergedFolder() const { return m_workFolder + QStringLiteral("bmSerienfax-%1/").arg(m_run); }

QString TMassFaxRunFiles::JobFileName() const { return TFaxEx::JobFileName(m_run); }

QString TMassFaxRunFiles::JobFilePath() const { return m_workFolder + JobFileName(); }

void TMassFaxRunFiles::Remove() const
{
    if (IsEmpty())
        return;
    QFile::remove(JobFilePath());
    QDir(MergedFolder()).removeRecursively();
}
