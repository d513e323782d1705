#include "documents/capture/QuorvanePrinter.h"

#include "commons_clients/settings/Settings.h"
#include "documents/capture/CommonTIFFPrinterConverter.h"
#include "platform/system/ProcessRunner.h"

#include <QStandardPaths>
#include <QTimer>

TQuorvanePrinter::TQuorvanePrinter(QObject *parent) : QObject(parent), m_portLookup(&TQuorvanePrinter::GetPrinterPort)
{
}

TQuorvanePrinter::~TQuorvanePrinter() = default;

QString TQuorvanePrinter::GetPrinterPort(const QString &printerName)
{
    const QString lpstat = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
    if (lpstat.isEmpty())
        return DirectPort;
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
    const QString port = m_portLookup ? m_portLookup(_printerName) : QString();
    const bool wanted = port.toUpper().contains(QStringLiteral("QUORVANECLIENTPRINTER"));
    // The same printer keeps its converter, so that prints under way (a settings save during a
    // scan job) still come back.
    const bool keep = wanted && _printerConverter && _printerConverter->PrinterName() == _printerName &&
                      m_converterTempFolder == m_userTempFolder;
    if (!keep) {
        dropConverter();
        if (wanted) {
            _printerConverter = std::make_unique<TCommonTIFFPrinterConverter>(_printerName, m_userTempFolder);
            m_converterTempFolder = m_userTempFolder;
            connect(_printerConverter.get(), &TCommonTIFFPrinterConverter::ConvertedReady, this,
                    &TQuorvanePrinter::onConverterReady);
            // Jobs a client that ended early left behind, once the program runs.
            TCommonTIFFPrinterConverter *converter = _printerConverter.get();
            QTimer::singleShot(0, converter, [converter] { converter->TakeOverLeftJobs(); });
        }
    }
    SetPrinterType(int(PrinterType()));
    const bool result = _printerConverter && error.FErrorMessage.isEmpty();
    _printerInit = result;
    SetResolution(GetSendQualitaet());
    return result;
}

void TQuorvanePrinter::dropConverter()
{
    if (!_printerConverter)
        return;
    const QList<quint64> pending = _printerConverter->PendingPrints();
    _printerConverter.reset();
    for (const quint64 job : pending)
        emit ConvertedReady({}, {}, QString(), job);
}

bool TQuorvanePrinter::PrinterDeInit(TErrorObject &error)
{
    if (!_printerInit)
        return false;
    try {
        if (_printerConverter)
            _printerConverter->DeInit(error);
        dropConverter();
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

int TQuorvanePrinter::PrintFile(const QString &fileName, quint64 *printJob)
{
    if (!_printerInit || !_printerConverter)
        return 0;
    return _printerConverter->PrintFile(fileName, printJob);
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

void TQuorvanePrinter::onConverterReady(const QStringList &bmpList, const QStringList &txtList, const QString &caption,
                                        quint64 printJob)
{
    emit ConvertedReady(bmpList, txtList, caption, printJob);
}
