/*
 * Adapts the owned fax printer object to the controller's printer interface: setup calls pass
 * straight through, while printed jobs and converted output go to the shared capture object.
 */
#include "client/capture/CapturePrinter.h"

#include "client/capture/ClientCapture.h"
#include "documents/capture/QuorvanePrinter.h"

TCapturePrinter::TCapturePrinter(std::shared_ptr<TClientCapture> capture)
    : m_capture(std::move(capture)), m_printer(std::make_unique<TQuorvanePrinter>())
{
    // The capture object is given the printer owned here, which lives only as long as this object.
    m_capture->SetPrinter(m_printer.get());
    QObject::connect(m_printer.get(), &TQuorvanePrinter::ConvertedReady, m_capture.get(),
                     &TClientCapture::PrinterConvertedReady);
    // The printer's init-done signal is forwarded as the interface's own signal, so background
    // initialisation reports through this seam.
    QObject::connect(m_printer.get(), &TQuorvanePrinter::PrinterInitDone, this, &IClientPrinter::PrinterInitDone);
}

TCapturePrinter::~TCapturePrinter() = default;

void TCapturePrinter::SetTempFolder(const QString &folder) { m_printer->SetTempFolder(folder); }

bool TCapturePrinter::PrinterInit(TErrorObject &error) { return m_printer->PrinterInit(error); }

bool TCapturePrinter::PrinterInitInBackground()
{
    m_printer->PrinterInitInBackground();
    // The initialisation is only started here and its result is not known yet, so true is
    // returned.
    return true;
}

// Any call that needs the printer completes the pending initialisation; its type is the lightest.
void TCapturePrinter::FinishPrinterInit() { m_printer->PrinterType(); }

bool TCapturePrinter::PrinterDeInit(TErrorObject &error) { return m_printer->PrinterDeInit(error); }

bool TCapturePrinter::SetResolution(int value)
{
    m_printer->SetResolution(value);
    return true;
}

TJobTask<bool> TCapturePrinter::SendTiffAndTags(QString tiffName, QString tagsName)
{
    return m_capture->TakePrintedJob(std::move(tiffName), std::move(tagsName));
}
