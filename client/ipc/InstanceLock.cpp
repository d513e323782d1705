#include "client/ipc/InstanceLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// True when no living process holds the lock file: its holder keeps a kernel lock on it from
// right after creating it, and the kernel drops that lock with the process.
bool holderIsGone(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace

TInstanceLock::TInstanceLock(const QString &path) : m_path(path), m_lock(path)
{
    // A lock naming a process that no longer runs is stale at once.
    m_lock.setStaleLockTime(0);
}

TInstanceLock::TResult TInstanceLock::TryLock()
{
    if (m_lock.tryLock(0))
        return TResult::Acquired;
    if (m_lock.error() != QLockFile::LockFailedError)
        return TResult::Failed;
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lock.getLockInfo(&pid, &host, &application) || !holderIsGone(m_path))
        return TResult::HeldByAnother;
    // No name in it and nobody holding it: what a client killed while creating it leaves.
    QFile::remove(m_path);
    if (m_lock.tryLock(0))
        return TResult::Acquired;
    return m_lock.error() == QLockFile::LockFailedError ? TResult::HeldByAnother : TResult::Failed;
}
