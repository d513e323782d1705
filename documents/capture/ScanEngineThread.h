#pragma once

#include "documents/capture/ScanEngineMemory.h"

#include "commons_clients/records/FaxSendOutcome.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// The end of a file's job: its result and, for a file that did not go, why (for the person, in the
// program's language; may be empty).
using TJobDone = std::function<void(TFaxSendOutcome result, const QString &reason)>;
// Starts the job of a file on the GUI thread; `done` gets its result there, once.
using TJobSend = std::function<void(const QString &filename, TJobDone done)>;

// The scan engine's worker: visits the scan folder every 2 s and hands each file that stayed
// unchanged for one pass to OnJobSend on the GUI thread (through `guiReceiver`), waiting for the
// job's result; deletes the file on success, moves it to the error folder otherwise. A file is never
// handed on twice, also when it cannot be deleted or moved, across workers that share `memory`.
// A file larger than the size limit is moved aside unread. OnJobStart and OnJobDone are raised
// on the worker; their receivers on the GUI thread get them queued.
class TScanEngineThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int PauseMs = 2000;
    // The log line of a file that failed: with its reason, and without one.
    static constexpr int ProcessingFailedForText = 91041;
    static constexpr int ProcessingFailedText = 91042;

    // `guiReceiver` runs OnJobSend (none: this object, created on the GUI thread).
    TScanEngineThread(const QString &scanDir, const QString &errorDir, QObject *guiReceiver,
                      std::shared_ptr<TScanEngineMemory> memory = nullptr, qint64 maxFileBytes = -1);

    void SetOnJobSend(TJobSend handler) { m_onJobSend = std::move(handler); }
    // How a sent file is deleted (tests make it fail).
    void SetFileRemover(std::function<bool(const QString &)> remover) { m_remove = std::move(remover); }

    // The error folder's free name for the file: name, then name_2, name_3 ... before the extension.
    static QString ErrorTarget(const QString &errorDir, const QString &fileName);
    // The `n`-th name tried for `fileName` in the error folder: the name itself for 1, then
    // name without extension + "_" + n + extension.
    static QString ErrorTargetName(const QString &fileName, int n);

    // A file's job runs now; a worker asked to stop then still waits for it and finishes the file
    // before it ends. Read on the GUI thread.
    bool JobRunning() const { return m_jobRunning->load(); }

signals:
    // A file is about to be handed to OnJobSend.
    void OnJobStart(const QString &filename);
    // OnJobSend has dealt with the file; `error`: it failed and the file went to the error folder.
    void OnJobDone(const QString &filename, bool error);

protected:
    void run() override;

private:
    using Seen = TScanEngineMemory::TFileState;

    void pass();
    void processFile(const QString &file, const Seen &seen);
    bool pause(int ms);
    // Starts the file's job on the GUI thread and waits for its result; false when the engine was
    // stopped before it started (one that started is waited for).
    bool runJob(const QString &file, TFaxSendOutcome *result, QString *reason);
    // `renameOnly`: the file is never read (copied) when a rename cannot move it.
    void moveToErrorDir(const QString &file, bool renameOnly = false);

    QString _scanDir;
    QString _errorDir;
    QString _currentFilename;
    bool _error = false;
    QObject *m_guiReceiver;
    TJobSend m_onJobSend;
    std::function<bool(const QString &)> m_remove;
    QHash<QString, Seen> m_lastPass;
    std::shared_ptr<TScanEngineMemory> m_memory;
    qint64 m_maxFileBytes;
    std::shared_ptr<std::atomic<bool>> m_jobRunning = std::make_shared<std::atomic<bool>>(false);
};
