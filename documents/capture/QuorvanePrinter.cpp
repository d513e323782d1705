#include "documents/capture/QuorvanePrinter.h"

#include "commons_clients/settings/Settings.h"
#include "documents/capture/CommonTIFFPrinterConverter.h"
#include "platform/printing/CaptureRenderer.h"
#include "platform/printing/PrintQueue.h"
#include "platform/printing/PrinterPageSetup.h"
#include "platform/system/ProcessRunner.h"

#include <QStandardPaths>

TQuorvanePrinter::TQuorvanePrinter(QObject *parent) : QObject(parent), m_portLookup(&TQuorvanePrinter::GetPrinterPort)
{
}

TQuorvanePrinter::~TQuorvanePrinter() = default;

QString TQuorvanePrinter::GetPrinterPort(const QString &printerName)
{
    const QString lpstat = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
    if (lpstat.isEmpty())
        return DirectPort;
    // A queue the scheduler does not know is a printer that is not there. Without an answering
    // scheduler nothing can be printed from other programs, but the client still converts its
    // own documents.
    if (TPrintQueue::QueueMissing(printerName))
        return QString();
    const TProcessResult result = TProcessRunner::Run(lpstat, {QStringLiteral("-v"), printerName}, 5000);
    if (!result.ok())
        return DirectPort;
    // "device for NAME: URI"
    const QString line = QString::fromLocal8Bit(result.standardOutput).trimmed();
    const qsizetype colon = line.indexOf(QStringLiteral(": "));
    return colon < 0 ? DirectPort : line.mid(colon + 2).trimmed();
}

TPrinterKind TQuorvanePrinter::PrinterType() const
{
    return _printerConverter ? _printerConverter->GetPrinterKind() : pkUnknown;
}

bool TQuorvanePrinter::PrinterInit(TErrorObject &error)
{
    _printerInit = false;
    _printerName = GetFaxprinter().trimmed();
    if (_printerName.isEmpty())
        _printerName = DefaultPrinterName;
    _printerConverter.reset();
    const QString port = m_portLookup ? m_portLookup(_printerName) : QString();
    QString spoolError;
    if (port.toUpper().contains(QStringLiteral("QUORVANECLIENTPRINTER"))) {
        // A spool folder someone else holds is named, not replaced by another one.
        if (TCaptureRenderer::SpoolFolder(m_userTempFolder, &spoolError).isEmpty()) {
            error.SetErrorMessage(spoolError);
        } else {
            _printerConverter = std::make_unique<TCommonTIFFPrinterConverter>(_printerName, m_userTempFolder);
            connect(_printerConverter.get(), &TCommonTIFFPrinterConverter::ConvertedReady, this,
                    &TQuorvanePrinter::onConverterReady);
        }
    }
    // The user's defaults of the queue carry the page settings into every print to it.
    if (_printerConverter && port != DirectPort) {
        QString optionsError;
        const TPrinterPageSetup setup =
            TPrinterPageSetup::FromSettings(GetPrinterPageOrientation(), GetPrinterPageSize());
        if (!TPrintQueue::SetUserDefaults(_printerName, setup.JobOptions(), optionsError))
            qInfo().noquote() << "page settings of" << _printerName << "not applied:" << optionsError;
    }
    SetPrinterType(int(PrinterType()));
    const bool result = _printerConverter && error.FErrorMessage.isEmpty();
    _printerInit = result;
    SetResolution(GetSendQualitaet());
    return result;
}

bool TQuorvanePrinter::PrinterDeInit(TErrorObject &error)
{
    if (!_printerInit)
        return false;
    try {
        if (_printerConverter)
            _printerConverter->DeInit(error);
        _printerConverter.reset();
    } catch (const std::exception &e) {
        error.SetErrorMessage(QStringLiteral("%1.%2: [%3] %4 ")
                                  .arg(QStringLiteral("TQuorvanePrinter"), QStringLiteral("PrinterDeInit"),
                                       QStringLiteral("std::exception"), QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

bool TQuorvanePrinter::Refresh(TErrorObject &error)
{
    const bool deinit = PrinterDeInit(error);
    const bool init = PrinterInit(error);
    return deinit && init;
}

int TQuorvanePrinter::PrintFile(const QString &fileName)
{
    if (!_printerInit || !_printerConverter)
        return 0;
    return _printerConverter->PrintFile(fileName);
}

void TQuorvanePrinter::SetResolution(int value)
{
    if (!_printerInit)
        return;
    _resolution = value;
    if (_printerConverter)
        _printerConverter->SetResolution(value);
}

void TQuorvanePrinter::SetBlackIcePrinterDithering(int dithering)
{
    if (_printerConverter)
        _printerConverter->SetDithering(dithering);
}

bool TQuorvanePrinter::SendTiffAndTagsToPrinterObject(const QString &tiffName, const QString &tagsName)
{
    return _printerConverter && _printerConverter->SendTiffAndTagsToPrinterObject(tiffName, tagsName);
}

void TQuorvanePrinter::onConverterReady(const QStringList &bmpList, const QStringList &txtList, const QString &caption)
{
    emit ConvertedReady(bmpList, txtList, caption);
}
