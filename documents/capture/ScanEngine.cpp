#include "documents/capture/ScanEngine.h"

#include "documents/capture/ScanEngineLog.h"

TScanEngine::TScanEngine(QObject *parent) : QObject(parent) {}

TScanEngine::~TScanEngine() { Stop(); }

void TScanEngine::Start()
{
    Stop();
    if (_scanDir.trimmed().isEmpty() || _errorDir.trimmed().isEmpty())
        return;
    InitScanEngineLog(_errorDir.trimmed(), sllInfo);
    WriteScanEngineLog(QString(43, QLatin1Char('-')), sllInfo);
    WriteScanEngineLog(QStringLiteral("Starting Scan Engine..."), sllInfo);
    WriteScanEngineLog(QStringLiteral("Scan dir: %1").arg(_scanDir), sllInfo);
    WriteScanEngineLog(QStringLiteral("Error dir: %1").arg(_errorDir), sllInfo);
    _scanEngineThread = std::make_unique<TScanEngineThread>(_scanDir.trimmed(), _errorDir.trimmed(), this);
    _scanEngineThread->SetOnJobSend(_onJobSend);
    _scanEngineThread->SetFileRemover(m_remove);
    connect(
        _scanEngineThread.get(), &QThread::finished, this,
        [] { WriteScanEngineLog(QStringLiteral("Thread stopped"), sllInfo); }, Qt::DirectConnection);
    _scanEngineThread->start();
    _state = ssStarted;
    WriteScanEngineLog(QStringLiteral("Scan Engine started"), sllInfo);
}

void TScanEngine::Stop()
{
    if (_scanEngineThread) {
        WriteScanEngineLog(QStringLiteral("Stopping thread..."), sllInfo);
        _scanEngineThread->requestInterruption();
        _scanEngineThread->wait();
        _scanEngineThread.reset();
    }
    if (_state == ssStarted)
        WriteScanEngineLog(QStringLiteral("Scan Engine stopped"), sllInfo);
    _state = ssStoped;
}
