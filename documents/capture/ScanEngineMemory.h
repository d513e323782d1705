#pragma once

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

// What the scan engine has handed on, shared by its workers and kept in a file across client
// starts: a file is not handed on again in the state it had (size, time of last change), also when
// it could not be deleted or moved afterwards; and which files have a job running, so that a worker
// started while an earlier one finishes its job leaves them alone.
class TScanEngineMemory
{
public:
    struct TFileState
    {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const TFileState &other) const = default;
    };

    // `storeFile` empty: kept in memory only.
    explicit TScanEngineMemory(const QString &storeFile = QString());

    bool WasProcessed(const QString &file, const TFileState &state) const;
    void SetProcessed(const QString &file, const TFileState &state);
    // Forgets the files of `folder` that are gone, so that a new file of that name is taken again.
    void ForgetMissing(const QString &folder, const QSet<QString> &present);

    // False when a job for the file runs already.
    bool Claim(const QString &file);
    void Release(const QString &file);

private:
    void load();
    void save() const;

    mutable QMutex m_lock;
    QString m_storeFile;
    QHash<QString, TFileState> m_processed;
    QSet<QString> m_running;
};
