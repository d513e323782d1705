#pragma once

#include <QLockFile>
#include <QString>

// The client's single-instance lock. A lock whose holder is gone is taken over: one naming a
// process that no longer runs, and also one a killed client left before it could write its name
// (empty or unreadable), which QLockFile alone would respect for ever.
class TInstanceLock
{
public:
    explicit TInstanceLock(const QString &path);

    enum class TResult { Acquired, HeldByAnother, Failed };
    TResult TryLock();
    bool IsLocked() const { return m_lock.isLocked(); }

private:
    QString m_path;
    QLockFile m_lock;
};
