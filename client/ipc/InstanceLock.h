#pragma once

#include "platform/system/FileLock.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The client's single-instance lock: a kernel lock on the file, which the kernel drops with its
// holder, so the lock of a killed or crashed client is free again whatever the file holds. The
// file names its holder the way QLockFile does (pid, program, host), which is how the add-ins find
// the running client. With several files the lock is held only when every one of them is, so
// two starts that find a different set of files still meet in the one they share.
class TInstanceLock
{
public:
    explicit TInstanceLock(const QString &path) : TInstanceLock(QStringList{path}) {}
    explicit TInstanceLock(const QStringList &paths);

    enum class TResult { Acquired, HeldByAnother, Failed };
    TResult TryLock();
    bool IsLocked() const { return !m_locks.empty() && m_locks.front()->IsLocked(); }

private:
    void unlockAll();

    std::vector<std::unique_ptr<TFileLock>> m_locks;
};
