/*
 * Declares the scan-engine seam, which owns one scan engine and answers its started, stopped and
 * error queries by reading the engine.
 */
#pragma once

#include "client/core/ClientPrinter.h"
#include "documents/capture/ScanEngine.h"

#include <memory>

class TClientCapture;

// The controller's scan-engine seam: scan jobs become faxes through the capture logic.
class TCaptureScanEngine : public IClientScanEngine
{
public:
    explicit TCaptureScanEngine(std::shared_ptr<TClientCapture> capture);

    void SetFolders(const QString &scanFolder, const QString &errorFolder) override;
    void Start() override;
    void Stop() override;
    bool IsStarted() const override { return m_engine.State() == ssStarted; }
    bool IsStopped() const override { return m_engine.State() == ssStoped; }
    QString LastError() const override { return m_engine.LastError(); }

    TScanEngine &Engine() { return m_engine; }

private:
    // Keeps the capture object alive for the engine's send callback, which itself holds only a
    // weak reference.
    std::shared_ptr<TClientCapture> m_capture;
    TScanEngine m_engine;
};
