/*
 * Finds the client program among the processes by reading /proc. A process counts when its comm
 * name, or the file name of its first command-line argument, equals the executable name; for the
 * per-user check its real uid must also match. The per-user check only looks at the pids recorded
 * in the client's instance lock files, while the general check walks every numeric /proc entry.
 * Starting resolves the program path from the settings and launches it detached, with its own
 * folder as the working directory.
 */
#include "addins/common/ClientProcesses.h"

#include "client/ipc/ClientSocketPaths.h"
#include "commons_clients/settings/Settings.h"
#include "platform/system/ModulePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>

#include <unistd.h>

namespace {

QByteArray readSmall(const QString &path)
{
    QFile file(path);
    // Reads only the first 4096 bytes; a file that cannot be opened gives an empty array, which
    // makes the callers' comparisons fail.
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

// The real uid from the "Uid:" line of a process status file; -1 when unreadable.
qint64 realUid(const QString &statusPath)
{
    const QList<QByteArray> lines = readSmall(statusPath).split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("Uid:"))
            continue;
        // The line lists the real, effective, saved and filesystem uids. After dropping "Uid:" and
        // collapsing whitespace the first field is the real one: "Uid:\t1000\t1000\t1000\t1000"
        // gives 1000.
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool ok = false;
        const qint64 uid = fields.isEmpty() ? -1 : fields.first().toLongLong(&ok);
        return ok ? uid : -1;
    }
    return -1;
}

} // namespace

bool TClientProcesses::IsClientProcess(const QString &procRoot, qint64 pid, qint64 ownerUid)
{
    const QString folder = procRoot + QLatin1Char('/') + QString::number(pid) + QLatin1Char('/');
    const QString name = QString::fromLocal8Bit(readSmall(folder + QStringLiteral("comm"))).trimmed();
    const QByteArray cmdline = readSmall(folder + QStringLiteral("cmdline"));
    // cmdline holds NUL-separated arguments, and left(indexOf) takes the first of them. With no
    // NUL, indexOf gives -1 and left returns the whole data.
    const QString first = QFileInfo(QString::fromLocal8Bit(cmdline.left(cmdline.indexOf('\0')))).fileName();
    const QLatin1String executable(kClientExecutable);
    if (name != executable && first != executable)
        return false;
    return ownerUid < 0 || realUid(folder + QStringLiteral("status")) == ownerUid;
}

bool TClientProcesses::IsClientRunningForCurrentUser()
{
    // The lock files live in this user's private folders and name the holder's pid.
    for (const QString &lockPath : ClientInstanceLockPaths()) {
        if (!QFileInfo::exists(lockPath))
            continue;
        QLockFile lock(lockPath);
        qint64 pid = 0;
        QString host;
        QString application;
        if (lock.getLockInfo(&pid, &host, &application) && pid > 0 &&
            IsClientProcess(QStringLiteral("/proc"), pid, qint64(::getuid())))
            return true;
    }
    return false;
}

bool TClientProcesses::IsClientRunning()
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric && IsClientProcess(QStringLiteral("/proc"), pid, -1))
            return true;
    }
    return false;
}

QString TClientProcesses::ClientProgramPath()
{
    QString folder = GetQuorvaneClientPath();
    if (folder.trimmed().isEmpty())
        folder = DefaultInstallationFolder();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QLatin1String(kClientExecutable);
}

bool TClientProcesses::StartClientProcess()
{
    const QFileInfo program(ClientProgramPath());
    if (!program.isFile() || !program.isExecutable())
        return false;
    return QProcess::startDetached(program.absoluteFilePath(), {}, program.absolutePath());
}
