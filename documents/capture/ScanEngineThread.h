#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>

#include <functional>

// 0 means the file was processed successfully.
using TJobSend = std::function<int(const QString &filename)>;
using TJobDoneEvent = std::function<void(const QString &filename, bool error)>;

// The scan engine's worker: visits the scan folder every 2 s and hands each file that stayed
// unchanged for one pass to OnJobSend on the GUI thread (through `guiReceiver`), waiting for the
// result; deletes the file on success, moves it to the error folder otherwise. A file is never
// handed on twice, also when it cannot be deleted or moved.
class TScanEngineThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int PauseMs = 2000;

    TScanEngineThread(const QString &scanDir, const QString &errorDir, QObject *guiReceiver);

    void SetOnJobSend(TJobSend handler) { m_onJobSend = std::move(handler); }
    void SetOnJobStart(std::function<void(const QString &)> handler) { m_onJobStart = std::move(handler); }
    void SetOnJobDone(TJobDoneEvent handler) { m_onJobDone = std::move(handler); }
    // How a sent file is deleted (tests make it fail).
    void SetFileRemover(std::function<bool(const QString &)> remover) { m_remove = std::move(remover); }

    // The error folder's free name for the file: name, then name_2, name_3 ... before the extension.
    static QString ErrorTarget(const QString &errorDir, const QString &fileName);

protected:
    void run() override;

private:
    struct Seen
    {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Seen &other) const = default;
    };

    void pass();
    bool pause(int ms);
    // Runs a handler on the GUI thread and waits for it; false when the engine was stopped first.
    bool onGuiThread(const std::function<int()> &call, int *result = nullptr);
    void moveToErrorDir(const QString &file);

    QString _scanDir;
    QString _errorDir;
    QString _currentFilename;
    bool _error = false;
    QObject *m_guiReceiver;
    TJobSend m_onJobSend;
    std::function<void(const QString &)> m_onJobStart;
    TJobDoneEvent m_onJobDone;
    std::function<bool(const QString &)> m_remove;
    QHash<QString, Seen> m_lastPass;
    QHash<QString, Seen> m_processed;
};
