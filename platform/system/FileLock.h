#pragma once

#include <QByteArray>
#include <QString>

// An exclusive kernel lock (flock) on a file, held until Unlock or the end of the object; the
// kernel drops it with its process, so a lock a killed process left is free again at once. The
// file is removed on release, and whoever locked a file that was removed meanwhile tries again on
// the new one, so two holders never both hold it. Nothing is synced: the lock lives in the kernel,
// not in the file.
class TFileLock
{
public:
    enum class TResult { Locked, Busy, Failed };

    explicit TFileLock(const QString &path);
    ~TFileLock() { Unlock(); }
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;

    // One attempt: Busy while another holds the lock.
    TResult TryLock(QString *error = nullptr);
    // Attempts until the time is up.
    bool Lock(int timeoutMs, QString *error = nullptr);
    void Unlock();
    bool IsLocked() const { return m_fd >= 0; }
    // The open lock file, for what its holder writes into it; -1 when not locked.
    int Descriptor() const { return m_fd; }

private:
    QByteArray m_path;
    int m_fd = -1;
};
