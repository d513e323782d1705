#pragma once

#include "client/capture/CaptureForms.h"
#include "documents/capture/QuorvanePrinter.h"
#include "documents/capture/SendRecord.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class TFaxClientController;
class TFaxFormCollection;

// The controller's side of document conversion: prints a file to the fax printer and waits for
// its pages, turns captured jobs into fax TIFF files and routes them (back to the caller, into a
// compose form, or straight out when the job asks for it), and runs scan-folder jobs.
// Conversions run one at a time: a request arriving during another's wait waits its turn.
class TClientCapture : public QObject
{
    Q_OBJECT
public:
    static constexpr int WaitStepMs = 10;
    static constexpr int WaitLimitMs = 300000;
    static constexpr int ProcessTimeoutMs = 300000;
    // Told when a fax that asked to go out at once misses a document it names.
    static constexpr int AttachmentMissingText = 90375;
    // Names a document the fax asked for and why it was refused.
    static constexpr int AttachmentRefusedText = 90376;
    // The captured pages cannot go into the work folder; they wait for the next start.
    static constexpr int WorkFolderRefusedText = 90377;
    // The scan-engine log line of a scan file whose faxes went out before the program ended.
    static constexpr int ScanFileSentBeforeText = 90675;

    explicit TClientCapture(std::shared_ptr<ICaptureForms> forms = nullptr);
    ~TClientCapture() override;

    void SetPrinter(TQuorvanePrinter *printer) { m_printer = printer; }
    TQuorvanePrinter *Printer() const { return m_printer; }
    void SetController(TFaxClientController *controller) { m_controller = controller; }
    void SetForms(std::shared_ptr<ICaptureForms> forms) { m_forms = std::move(forms); }
    // Program that turns PCL into PDF (empty: the one beside the client, when installed).
    void SetPclConverter(const QString &program) { m_pclConverter = program; }
    QString PclConverter() const;

    QString ConvertFile(TFaxClientController &controller, const QString &fileName, bool showMessages);
    // A captured job; `printJob` names the print it answers (0: printed by another program). Only
    // the conversion that printed it takes it; any other job is routed as a print of its own.
    void PrinterConvertedReady(const TPageList &bmpList, const QStringList &txtList, const QString &tifNameCaption,
                               quint64 printJob = 0);
    int SendFaxDocument(TFaxClientController &controller, const QString &fileName);
    // The scan engine's job handler, for the program's controller; -1 without one.
    int SendFaxDocument(const QString &fileName);

    // A fax TIFF path in the work folder that no file uses yet, named after the job.
    static QString MakeConvertedTiffName(const QString &workFolder, const QString &tifNameCaption);
    // Such a path, created empty for the caller alone (exclusive creation); empty when the folder
    // takes no file.
    static QString ClaimConvertedTiff(const QString &workFolder, const QString &tifNameCaption);

    // A PCL print file: its "@@" lines as the program's own fax field lines (tags file) and the
    // PCL data behind them as PDF (empty when no converter is configured or it fails).
    struct TPclParts
    {
        QString tagsFile;
        QString pdfFile;
        QString pclRest;
    };
    TPclParts ConvertPclToPdf(const QString &pclFile, const QString &workFolder);
    // True only when the program ran to the end with exit code 0 within the time-out (then killed).
    static bool RunProcessAndWait(const QString &program, const QStringList &arguments,
                                  int timeoutMs = ProcessTimeoutMs);

    bool ConversionInFlight() const { return m_current != nullptr; }
    bool ScanEngineSendFax() const { return _scanEngineSendFax; }

private:
    struct TConversion
    {
        bool isCOMFax = false;
        bool scanJob = false;
        bool done = false;
        quint64 printJob = 0;
        QPointer<QObject> requester; // the compose form whose print this is, if one asked
        QString convertedFile;
        int *sendFaxResult = nullptr; // the scan job's immediate-send result goes here
        TSendRecord scanRecord;       // what became of the scan file's faxes
    };

    QString convertFile(TFaxClientController &controller, const QString &fileName, bool showMessages,
                        int *sendFaxResult);
    QString convertOne(const QString &file, bool showMessages, bool isCOMFax, int *sendFaxResult, QObject *requester);
    // The compose form that has just marked itself as printing and whose pages nobody waits for yet.
    QObject *requestingForm(TFaxClientController &controller) const;
    int printFileToFaxPrinter(const QString &file, bool showMessages, quint64 *printJob, bool scanJob = false);
    void message(const QString &text, int caption, bool error, bool showMessages, const char *scanLogFormat);
    TFaxClientController *controller() const;
    void handleJob(TConversion *conversion, const TPageList &bmpList, const QStringList &txtList,
                   const QString &caption, const QString &jobFolder);
    // The form the job's print was made for, and the open forms another job's pages may join.
    struct TPrintingForm
    {
        QObject *form = nullptr;
        ICaptureForms::TFormState state;
        int unsent = 0;                // open forms whose fax is not sent and which may take pages
        QObject *lastUnsent = nullptr; // the newest of them
    };
    TPrintingForm printingForm(TFaxFormCollection *collection, TConversion *conversion) const;
    // Which named documents were refused and why, one line each; empty when none was.
    static QString refusedFilesText(const TFaxFields &fields);
    static void addWatermarks(const TFaxFields &fields, const TPageList &pages);
    static bool writeFaxTiff(const TPageList &pages, const QString &tiff, int yResolution, int fax,
                             const QString &caption);
    // A new form with the fax: sent at once when its fields ask for it and it is complete, else shown.
    void sendFromNewForm(TFaxClientController &controller, TConversion *conversion, const TFaxFields &fields,
                         const QString &tiff, std::function<void()> accepted);

    QPointer<TQuorvanePrinter> m_printer;
    TFaxClientController *m_controller = nullptr;
    std::shared_ptr<ICaptureForms> m_forms;
    QString m_pclConverter;
    TConversion *m_current = nullptr;
    // Forms whose own print is under way, and forms a job is still filling: no other job's pages
    // go into them.
    QList<QPointer<QObject>> m_requesters;
    QList<QPointer<QObject>> m_jobForms;
    bool _scanEngineSendFax = false;
    TSendRecord m_scanRecord; // of the scan job being converted
    bool m_waitShown = false;
};
