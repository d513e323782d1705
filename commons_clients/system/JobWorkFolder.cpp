/*
 * Makes and cleans up per-job folders under a work folder, named ".fax-<pid>-" plus six random
 * characters. Path creates its folder lazily through QTemporaryDir and keeps it past that object,
 * so this class's destructor is what removes it; Leftovers finds such folders whose process id no
 * longer runs, and RemoveLeftovers deletes them.
 */
#include "commons_clients/system/JobWorkFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr char Prefix[] = ".fax-";

QString withSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Signal 0 only probes: success, or EPERM for a process that exists under another user, both mean
// it runs; a pid of 0 or less never counts.
bool processRuns(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

} // namespace

QString TJobWorkFolder::Path()
{
    if (!m_path.isEmpty() || m_workFolder.isEmpty())
        return m_path;
    QTemporaryDir made(withSlash(m_workFolder) + QLatin1String(Prefix) + QString::number(::getpid()) +
                       QStringLiteral("-XXXXXX"));
    if (!made.isValid())
        return QString();
    // Without this the QTemporaryDir would delete the new folder as soon as `made` goes out of
    // scope.
    made.setAutoRemove(false);
    m_path = withSlash(made.path());
    return m_path;
}

TJobWorkFolder::~TJobWorkFolder()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QStringList TJobWorkFolder::Leftovers(const QString &workFolder)
{
    static const QRegularExpression name(QStringLiteral("^\\.fax-(\\d+)-[A-Za-z0-9]{6}$"));
    QStringList folders;
    const QDir folder(workFolder);
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = name.match(entry.fileName());
        // Links are no job's folder; the folders of a run that still goes on stay.
        if (match.hasMatch() && !entry.isSymLink() && !processRuns(match.captured(1).toLongLong()))
            folders << withSlash(entry.absoluteFilePath());
    }
    return folders;
}

int TJobWorkFolder::RemoveLeftovers(const QString &workFolder)
{
    int removed = 0;
    for (const QString &folder : Leftovers(workFolder))
        if (QDir(folder).removeRecursively())
            ++removed;
    return removed;
}
