/*
 * Implements TFileLock with open, flock and an identity check. TryLock makes one non-blocking
 * attempt, and Lock repeats it every 2 ms until its deadline. Unlock removes the file before
 * closing the descriptor, so a process that locks the removed file sees the mismatch and tries
 * again on the new one.
 */
#include "platform/system/FileLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

} // namespace

TFileLock::TFileLock(const QString &path) : m_path(QFile::encodeName(path)) {}

TFileLock::TResult TFileLock::TryLock(QString *error)
{
    // A second call while the lock is held reports Locked without opening the file again.
    if (m_fd >= 0)
        return TResult::Locked;
    for (;;) {
        const int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd < 0) {
            setError(error, QStringLiteral("Cannot create the lock file \"%1\": %2")
                                .arg(QFile::decodeName(m_path), systemError(errno)));
            return TResult::Failed;
        }
        int locked;
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK)
                return TResult::Busy;
            setError(error, QStringLiteral("Cannot lock \"%1\": %2").arg(QFile::decodeName(m_path), systemError(code)));
            return TResult::Failed;
        }
        // The lock counts only if the held descriptor and the path still name the same device and
        // inode. A holder that unlocked in between has unlinked the file, so lstat fails or finds
        // another inode.
        struct stat held = {};
        struct stat named = {};
        if (::fstat(fd, &held) == 0 && ::lstat(m_path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            m_fd = fd;
            return TResult::Locked;
        }
        ::close(fd); // the holder before us removed it: lock the new one
    }
}

bool TFileLock::Lock(int timeoutMs, QString *error)
{
    // With a zero timeout the deadline has already expired after the first Busy, so Lock makes
    // exactly one attempt.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        switch (TryLock(error)) {
        case TResult::Locked:
            return true;
        case TResult::Failed:
            return false;
        case TResult::Busy:
            break;
        }
        if (deadline.hasExpired()) {
            setError(error, QStringLiteral("\"%1\" stays locked by another program.").arg(QFile::decodeName(m_path)));
            return false;
        }
        QThread::usleep(2000);
    }
}

void TFileLock::Unlock()
{
    // Nothing happens when not locked. Otherwise the file is unlinked while still locked and only
    // then closed, so whoever locks the old inode afterwards fails TryLock's identity check.
    if (m_fd < 0)
        return;
    ::unlink(m_path.constData());
    ::close(m_fd);
    m_fd = -1;
}
