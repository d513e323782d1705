#pragma once

#include "commons_clients/records/ErrorObject.h"
#include "commons_clients/records/SharedTypes.h"
#include "documents/capture/CapturedJob.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TCommonTIFFPrinterConverter;
class QThread;

// The client's side of the virtual fax printer: finds the printer and its port, owns the capture
// converter, prints files through it and passes captured pages on as ConvertedReady.
class TQuorvanePrinter : public QObject
{
    Q_OBJECT
public:
    static inline const QString DefaultPrinterName = QStringLiteral("QuorvaneClientPrinter");
    // The port of the direct render path, which serves when no scheduler can be asked for the
    // queue's own port (its device URI, "quorvaneclientprinter:/").
    static inline const QString DirectPort = QStringLiteral("quorvaneclientprinter:direct");

    using TPortLookup = std::function<QString(const QString &printerName)>;

    explicit TQuorvanePrinter(QObject *parent = nullptr);
    ~TQuorvanePrinter() override;

    bool PrinterInit(TErrorObject &error);
    // PrinterInit without waiting for the printer lookup (a process of its own): the port is found
    // on a worker thread, and PrinterInit completes on this object's thread when it is known,
    // raising PrinterInitDone. An operation that needs the printer before then completes it at
    // once, waiting for the lookup.
    void PrinterInitInBackground();
    bool PrinterDeInit(TErrorObject &error);
    bool Refresh(TErrorObject &error);
    // 1 started, 0 not initialised or no converter, -1 failed, -1155 no print path for the type.
    // `printJob` receives the number that the pages of this print carry in ConvertedReady.
    // `runRecord`: a record of a mass-fax run, `keepLeft`: a document nobody else holds
    // (TCommonTIFFPrinterConverter::PrintFile).
    int PrintFile(const QString &fileName, quint64 *printJob = nullptr, bool scanJob = false, bool runRecord = false,
                  bool keepLeft = false);
    void SetResolution(int value);
    void SetBlackIcePrinterDithering(int dithering);
    // The pair as a printed job; its pages carry `printJob` (ReservePrintJob), 0: another program's.
    bool SendTiffAndTagsToPrinterObject(const QString &tiffName, const QString &tagsName, quint64 printJob = 0);
    // A number for pages a caller hands over itself (0 without a converter).
    quint64 ReservePrintJob();

    TPrinterKind PrinterType() const;
    QString PrinterName() const { return _printerName; }
    QString TempFolder() const { return _tempFolder; }
    void SetTempFolder(const QString &folder) { _tempFolder = folder; }
    TCommonTIFFPrinterConverter *Converter() const
    {
        const_cast<TQuorvanePrinter *>(this)->settle();
        return _printerConverter.get();
    }

    // Off for a process that only sets the queue up (the installer's switches): the printer is
    // looked up and its page settings applied, but no spool folder or capture block is made.
    void SetReceivesPrints(bool receives) { m_receivesPrints = receives; }

    // Test seams: how the port of a printer is found, and whose temp folder the converter uses.
    void SetPortLookup(TPortLookup lookup) { m_portLookup = std::move(lookup); }
    void SetUserTempFolder(const QString &folder) { m_userTempFolder = folder; }

    // The device URI of the print queue of that name; the direct port when no queue has that name.
    static QString GetPrinterPort(const QString &printerName);

signals:
    // A PrinterInit started in the background has completed, with its result and error.
    void PrinterInitDone(bool ok, const TErrorObject &error);
    // A printed job; its PrintJob is the number PrintFile gave, 0 for a job printed by another
    // program. A handler that goes on with it keeps the pointer.
    void ConvertedReady(const TCapturedJobPtr &job);

private:
    // Frees the converter; prints it had not finished end with empty lists, so nobody waits on.
    void dropConverter();
    bool initWithPort(const QString &port, TErrorObject &error);
    // Completes a PrinterInit started in the background, if one is pending.
    void settle();

    // A lookup running for PrinterInitInBackground.
    struct TPendingInit
    {
        QThread *thread = nullptr;
        std::shared_ptr<QString> port;
    };
    std::unique_ptr<TPendingInit> m_pending;

    std::unique_ptr<TCommonTIFFPrinterConverter> _printerConverter;
    QString _printerName;
    QString _tempFolder;
    int _resolution = -1;
    bool _printerInit = false;
    TPortLookup m_portLookup;
    QString m_userTempFolder;
    bool m_receivesPrints = true;
    // The queue and reason of the page settings last reported as not applied.
    QString m_unappliedPageSetup;
};
