#pragma once

#include "platform/system/FileLock.h"

#include <QString>

// The client's single-instance lock: a kernel lock on the file, which the kernel drops with its
// holder, so the lock of a killed or crashed client is free again whatever the file holds. The
// file names its holder the way QLockFile does (pid, program, host), which is how the add-ins find
// the running client.
class TInstanceLock
{
public:
    explicit TInstanceLock(const QString &path) : m_lock(path) {}

    enum class TResult { Acquired, HeldByAnother, Failed };
    TResult TryLock();
    bool IsLocked() const { return m_lock.IsLocked(); }

private:
    TFileLock m_lock;
};
