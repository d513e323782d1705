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

TInstanceLock::TResult TInstanceLock::TryLock()
{
    switch (m_lock.TryLock()) {
    case TFileLock::TResult::Busy:
        return TResult::HeldByAnother;
    case TFileLock::TResult::Failed:
        return TResult::Failed;
    case TFileLock::TResult::Locked:
        break;
    }
    // Whatever a gone holder left is replaced. Not synced: the name matters only while we run.
    const QByteArray name = holderName();
    const int fd = m_lock.Descriptor();
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, name.constData(), size_t(name.size()), 0) != name.size()) {
        m_lock.Unlock();
        return TResult::Failed;
    }
    return TResult::Acquired;
}
