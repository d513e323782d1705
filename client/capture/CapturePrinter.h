/*
 * Declares the printer seam, which owns one fax printer object and holds the capture object that
 * the scan engine and conversion share.
 */
#pragma once

#include "client/core/ClientPrinter.h"

#include <memory>

class TClientCapture;
class TQuorvanePrinter;

// The controller's printer seam over the fax printer object; captured jobs go to the capture logic.
class TCapturePrinter : public IClientPrinter
{
public:
    explicit TCapturePrinter(std::shared_ptr<TClientCapture> capture);
    ~TCapturePrinter() override;

    void SetTempFolder(const QString &folder) override;
    bool PrinterInit(TErrorObject &error) override;
    bool PrinterInitInBackground() override;
    void FinishPrinterInit() override;
    bool PrinterDeInit(TErrorObject &error) override;
    bool SetResolution(int value) override;
    TJobTask<bool> SendTiffAndTags(QString tiffName, QString tagsName) override;

    // Gives direct access to the owned printer; the reference is valid only while this object
    // lives.
    TQuorvanePrinter &Printer() { return *m_printer; }

private:
    // Declared before the printer, so the printer is destroyed first while the capture object is
    // still held.
    std::shared_ptr<TClientCapture> m_capture;
    std::unique_ptr<TQuorvanePrinter> m_printer;
};
