#include "client/capture/CaptureScanEngine.h"

#include "client/capture/ClientCapture.h"

TCaptureScanEngine::TCaptureScanEngine(std::shared_ptr<TClientCapture> capture) : m_capture(std::move(capture))
{
    // What was sent stays known after a restart of the client: a file that could not be deleted
    // is not sent again.
    m_engine.SetMemoryFile(TScanEngine::DefaultMemoryFile());
    std::weak_ptr<TClientCapture> weak = m_capture;
    m_engine.SetOnJobSend([weak](const QString &file, const TJobDone &done) {
        if (const auto owner = weak.lock())
            owner->SendFaxDocument(file, done);
        else
            done(TFaxSendOutcome::Failed, QString());
    });
}

void TCaptureScanEngine::SetFolders(const QString &scanFolder, const QString &errorFolder)
{
    m_engine.SetScanDirectory(scanFolder);
    m_engine.SetErrorDirectory(errorFolder);
}

void TCaptureScanEngine::Start() { m_engine.Start(); }

void TCaptureScanEngine::Stop() { m_engine.Stop(); }
