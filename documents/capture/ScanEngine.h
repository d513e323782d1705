#pragma once

#include "documents/capture/ScanEngineThread.h"

#include <QObject>
#include <QString>

#include <memory>

enum TScanEngineState { ssStarted, ssStoped };

// Sends the files dropped into a scan folder as faxes through OnJobSend, run on the GUI thread
// for the worker; every step goes to the scan-engine log in the error folder.
class TScanEngine : public QObject
{
    Q_OBJECT
public:
    explicit TScanEngine(QObject *parent = nullptr);
    ~TScanEngine() override;

    void Start();
    void Stop();

    TScanEngineState State() const { return _state; }
    // Why the last Start left the engine stopped, for the user; empty when it started or had
    // nothing to watch.
    QString LastError() const { return m_lastError; }
    QString ScanDirectory() const { return _scanDir; }
    void SetScanDirectory(const QString &folder) { _scanDir = folder; }
    QString ErrorDirectory() const { return _errorDir; }
    void SetErrorDirectory(const QString &folder) { _errorDir = folder; }
    void SetOnJobSend(TJobSend handler) { _onJobSend = std::move(handler); }
    // A handler whose job ends within the call.
    void SetOnJobSend(std::function<TFaxSendOutcome(const QString &filename)> handler)
    {
        _onJobSend = [handler = std::move(handler)](const QString &file, const TJobDone &done) {
            done(handler ? handler(file) : TFaxSendOutcome::Failed, QString());
        };
    }
    void SetFileRemover(std::function<bool(const QString &)> remover) { m_remove = std::move(remover); }
    // Where the memory of handed-on files is kept across client starts (empty: this engine's
    // life only). Replaces the memory: set it before the first Start.
    void SetMemoryFile(const QString &file) { m_memory = std::make_shared<TScanEngineMemory>(file); }
    // The file the program keeps that memory in.
    static QString DefaultMemoryFile();

private:
    std::unique_ptr<TScanEngineThread> _scanEngineThread;
    QString _scanDir;
    QString _errorDir;
    TScanEngineState _state = ssStoped;
    TJobSend _onJobSend;
    std::function<bool(const QString &)> m_remove;
    std::shared_ptr<TScanEngineMemory> m_memory = std::make_shared<TScanEngineMemory>();
    QString m_lastError;
};
