/*
 * Takes the single-instance lock on every path and writes the holder's pid, program name and host
 * into each file. TryLock goes through the files in order. The first file that is busy or fails
 * releases every lock already taken, so the object ends up holding either all of the files or
 * none.
 */
#include "client/ipc/InstanceLock.h"

#include <QFileInfo>
#include <QSysInfo>

#include <unistd.h>

namespace {

// What QLockFile::getLockInfo reads: pid, program name, host name, one a line.
QByteArray holderName()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QByteArray::number(qint64(::getpid())) + '\n' + QFileInfo(program).fileName().toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n';
}

} // namespace

TInstanceLock::TInstanceLock(const QStringList &paths)
{
    for (const QString &path : paths)
        m_locks.push_back(std::make_unique<TFileLock>(path));
}

void TInstanceLock::unlockAll()
{
    for (const auto &lock : m_locks)
        lock->Unlock();
}

TInstanceLock::TResult TInstanceLock::TryLock()
{
    if (m_locks.empty())
        return TResult::Failed;
    const QByteArray name = holderName();
    for (const auto &lock : m_locks) {
        switch (lock->TryLock()) {
        case TFileLock::TResult::Busy:
            unlockAll();
            return TResult::HeldByAnother;
        case TFileLock::TResult::Failed:
            unlockAll();
            return TResult::Failed;
        case TFileLock::TResult::Locked:
            break;
        }
        // Whatever a gone holder left is replaced. Not synced: the name matters only while we run.
        const int fd = lock->Descriptor();
        // Truncating first removes a longer name left by an earlier holder. pwrite at offset 0
        // leaves the descriptor's file position where it was, and a short write counts as failure.
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, name.constData(), size_t(name.size()), 0) != name.size()) {
            unlockAll();
            return TResult::Failed;
        }
    }
    return TResult::Acquired;
}
