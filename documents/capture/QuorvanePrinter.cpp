#include "documents/capture/QuorvanePrinter.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/settings/SettingsStore.h"
#include "documents/capture/CommonTIFFPrinterConverter.h"
#include "platform/printing/CaptureRenderer.h"
#include "platform/printing/PrintQueue.h"
#include "platform/printing/PrinterPageSetup.h"
#include "platform/system/ProcessRunner.h"

#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <utility>

TQuorvanePrinter::TQuorvanePrinter(QObject *parent) : QObject(parent), m_portLookup(&TQuorvanePrinter::GetPrinterPort)
{
}

TQuorvanePrinter::~TQuorvanePrinter()
{
    // A lookup still running is waited for (it has a time-out), without completing anything.
    if (m_pending) {
        m_pending->thread->wait();
        delete m_pending->thread;
    }
}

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
    const_cast<TQuorvanePrinter *>(this)->settle();
    return _printerConverter ? _printerConverter->GetPrinterKind() : pkUnknown;
}

namespace {

QString configuredPrinterName()
{
    const QString name = GetFaxprinter().trimmed();
    return name.isEmpty() ? TQuorvanePrinter::DefaultPrinterName : name;
}

} // namespace

bool TQuorvanePrinter::PrinterInit(TErrorObject &error)
{
    settle();
    const QString name = configuredPrinterName();
    return initWithPort(m_portLookup ? m_portLookup(name) : QString(), error);
}

void TQuorvanePrinter::PrinterInitInBackground()
{
    settle();
    auto pending = std::make_unique<TPendingInit>();
    pending->port = std::make_shared<QString>();
    pending->thread = QThread::create([lookup = m_portLookup, name = configuredPrinterName(), port = pending->port] {
        if (lookup)
            *port = lookup(name);
    });
    connect(pending->thread, &QThread::finished, this, &TQuorvanePrinter::settle);
    m_pending = std::move(pending);
    m_pending->thread->start();
}

void TQuorvanePrinter::settle()
{
    if (!m_pending)
        return;
    const std::unique_ptr<TPendingInit> pending = std::move(m_pending);
    pending->thread->wait();
    delete pending->thread;
    TErrorObject error;
    const bool ok = initWithPort(*pending->port, error);
    emit PrinterInitDone(ok, error);
}

bool TQuorvanePrinter::initWithPort(const QString &port, TErrorObject &error)
{
    _printerInit = false;
    _printerName = configuredPrinterName();
    const bool wanted = port.toUpper().contains(QStringLiteral("QUORVANECLIENTPRINTER"));
    // Only a process that receives prints has a spool folder and a converter.
    const bool receive = wanted && m_receivesPrints;
    QString spoolError;
    const QString spoolFolder = receive ? TCaptureRenderer::SpoolFolder(m_userTempFolder, &spoolError) : QString();
    // The same printer on the same spool folder keeps its converter, so that prints under way (a
    // settings save during a scan job) still come back.
    const bool keep = receive && _printerConverter && _printerConverter->PrinterName() == _printerName &&
                      !spoolFolder.isEmpty() && _printerConverter->SpoolFolder() == spoolFolder;
    if (!keep) {
        dropConverter();
        if (receive && spoolFolder.isEmpty()) {
            // A spool folder someone else holds is named, not replaced by another one.
            error.SetErrorMessage(spoolError);
        } else if (receive) {
            _printerConverter = std::make_unique<TCommonTIFFPrinterConverter>(_printerName, m_userTempFolder);
            connect(_printerConverter.get(), &TCommonTIFFPrinterConverter::ConvertedReady, this,
                    &TQuorvanePrinter::ConvertedReady);
            // Jobs a client that ended early left behind, once the program runs. Those it had in
            // hand only at the program's start: later, a job folder may be a job this process
            // handles right now (a settings save during its dialog).
            static bool started = false;
            const bool jobFolders = !std::exchange(started, true);
            TCommonTIFFPrinterConverter *converter = _printerConverter.get();
            QTimer::singleShot(0, converter, [converter, jobFolders] {
                // Later, prints arrive meanwhile: those on their way are left to their announcement.
                converter->TakeOverLeftJobs(TCommonTIFFPrinterConverter::StalePartMs, jobFolders,
                                            jobFolders ? 0 : TCommonTIFFPrinterConverter::UnannouncedMs);
            });
        }
    }
    // The user's defaults of the queue carry the page settings into every print to it (a print
    // made by another program through the queue, too); without a queue there is nobody to tell.
    const bool bound = m_receivesPrints ? _printerConverter != nullptr : wanted;
    if (bound && port != DirectPort) {
        QString optionsError;
        const TPrinterPageSetup setup =
            TPrinterPageSetup::FromSettings(GetPrinterPageOrientation(), GetPrinterPageSize());
        // Said once: each setting-up of the same queue (the start, the installer's, a save) meets it again.
        const QString unapplied = TPrintQueue::SetUserDefaults(_printerName, setup.JobOptions(), optionsError)
                                      ? QString()
                                      : _printerName + u'\n' + optionsError;
        if (std::exchange(m_unappliedPageSetup, unapplied) != unapplied && !unapplied.isEmpty())
            qInfo().noquote() << "page settings of" << _printerName << "not applied:" << optionsError;
    }
    if (m_receivesPrints) {
        // The kind found is noted for other programs; this also runs as background work (a lookup's
        // end), where a value that cannot be stored is kept for this run instead of failing.
        const TSettingsWritesMayFail mayFail;
        SetPrinterType(int(PrinterType()));
    }
    const bool result = bound && error.FErrorMessage.isEmpty();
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
        emit ConvertedReady(std::make_shared<TCapturedJob>(job));
}

bool TQuorvanePrinter::PrinterDeInit(TErrorObject &error)
{
    settle();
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

int TQuorvanePrinter::PrintFile(const QString &fileName, quint64 *printJob, bool scanJob, bool runRecord, bool keepLeft)
{
    settle();
    if (!_printerInit || !_printerConverter)
        return 0;
    return _printerConverter->PrintFile(fileName, printJob, scanJob, runRecord, keepLeft);
}

void TQuorvanePrinter::SetResolution(int value)
{
    settle();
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

bool TQuorvanePrinter::SendTiffAndTagsToPrinterObject(const QString &tiffName, const QString &tagsName,
                                                      quint64 printJob)
{
    settle();
    return _printerConverter && _printerConverter->SendTiffAndTagsToPrinterObject(tiffName, tagsName, printJob);
}

quint64 TQuorvanePrinter::ReservePrintJob()
{
    settle();
    return _printerConverter ? _printerConverter->ReservePrintJob() : 0;
}
