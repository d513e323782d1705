#pragma once

#include "client/capture/CaptureForms.h"
#include "client/capture/CapturedFaxRoute.h"
#include "commons_clients/records/FaxSendOutcome.h"
#include "commons_clients/system/JobEvent.h"
#include "commons_clients/system/JobTask.h"
#include "documents/capture/CapturedJob.h"
#include "documents/capture/QuorvanePrinter.h"
#include "documents/capture/ScanEngineThread.h"
#include "documents/capture/SendRecord.h"

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class TFaxClientController;
class TFaxFormCollection;
class TJobWorkFolder;
class TKeptPrintRetry;

// The controller's side of document conversion: prints a file to the fax printer and waits for
// its pages, turns captured jobs into fax TIFF files and routes them (back to the caller, into a
// compose form, or straight out when the job asks for it), and runs scan-folder jobs. Each
// captured print of another program is a job of its own in the program's job queue; a conversion
// is a step of the job (or the window) that asked for it, and waits for its own print's pages,
// known by the print's number.
class TClientCapture : public QObject
{
    Q_OBJECT
public:
    static constexpr int WaitLimitMs = 300000;
    static constexpr int ProcessTimeoutMs = 300000;
    // Told when a fax that asked to go out at once misses a document it names.
    static constexpr int AttachmentMissingText = 90375;
    // Names a document the fax asked for and why it was refused.
    static constexpr int AttachmentRefusedText = 90376;
    // The captured pages cannot go into the work folder; they wait for the next start.
    static constexpr int WorkFolderRefusedText = 90377;
    // Below the connection's failure: the print is kept and goes once the mail server is back.
    static constexpr int KeptForConnectionText = 90796;
    // A document past the drawing limit (its name, the most pages): nothing of it goes.
    static constexpr int PastDrawingLimitText = 90860;
    // The same for a print without the send command: it opens in a window once the server is back.
    static constexpr int KeptToOpenText = 90930;
    // The kept prints' own sign-ins have stopped: they stay kept.
    static constexpr int KeptPrintsWaitText = 90931;
    static constexpr int KeptPrintsWaitCaption = 90900;
    // The scan-engine log line of a scan file whose faxes went out before the program ended.
    static constexpr int ScanFileSentBeforeText = 90675;
    // The balloon and log line of a scan file set aside: its caption, the file, why, and the error
    // folder; and the reason of a file that cannot become pages.
    static constexpr int ScanFileSetAsideCaption = 90940;
    static constexpr int ScanFileSetAsideText = 90941;
    static constexpr int ScanFileWithoutPagesText = 90942;
    static constexpr int ScanFileNumberText = 90943; // the fax number, then why

    explicit TClientCapture(std::shared_ptr<ICaptureForms> forms = nullptr);
    ~TClientCapture() override;

    void SetPrinter(TQuorvanePrinter *printer) { m_printer = printer; }
    TQuorvanePrinter *Printer() const { return m_printer; }
    void SetController(TFaxClientController *controller) { m_controller = controller; }
    void SetForms(std::shared_ptr<ICaptureForms> forms) { m_forms = std::move(forms); }
    // Program that turns PCL into PDF (empty: the one beside the client, when installed).
    void SetPclConverter(const QString &program) { m_pclConverter = program; }
    QString PclConverter() const;

    // Prints the file and handles its pages as this caller's print: the path of its fax TIFF, or
    // empty. `tiffOnly`: the pages come back to the caller alone (no form, no send); the TIFF is
    // made in `folder` (the caller's own), else in the work folder.
    TJobTask<QString> ConvertFile(TFaxClientController &controller, QString fileName, bool showMessages,
                                  bool tiffOnly = false, QString folder = QString());
    // A captured job from the printer: the pages of a print a conversion waits for go to it; any
    // other job is routed as a print of its own, as a job of the queue.
    void PrinterConvertedReady(const TCapturedJobPtr &job);
    // A TIFF and a tags file from the printer side, handled as a print of another program, to the
    // end; false when the printer did not take them.
    TJobTask<bool> TakePrintedJob(QString tiffName, QString tagsName);
    // A scan file's job: what became of its faxes; `failure` gets why a file that did not go was
    // set aside, as the person was told.
    TJobTask<TFaxSendOutcome> SendFaxDocument(TFaxClientController &controller, QString fileName,
                                              QString *failure = nullptr);
    // The scan engine's job handler, for the program's controller: queues the job and tells
    // `done` its result and why on the GUI thread (Failed without a controller).
    void SendFaxDocument(const QString &fileName, TJobDone done);

    // A fax TIFF path in `folder` that no file uses yet, named after the job.
    static QString MakeConvertedTiffName(const QString &folder, const QString &tifNameCaption);
    // Such a path, created empty for the caller alone (exclusive creation); empty when the folder
    // takes no file.
    static QString ClaimConvertedTiff(const QString &folder, const QString &tifNameCaption);

    // A PCL print file: its "@@" lines as the program's own fax field lines (tags file) and the
    // PCL data behind them as PDF (empty when no converter is configured or it fails). Blocks:
    // a job runs it off the GUI thread.
    struct TPclParts
    {
        QString tagsFile;
        QString pdfFile;
        QString pclRest;
    };
    TPclParts ConvertPclToPdf(const QString &pclFile, const QString &workFolder);
    // True only when the program ran to the end with exit code 0 within the time-out (then killed).
    // Blocks the calling thread. An empty `environment` leaves the caller's.
    static bool RunProcessAndWait(const QString &program, const QStringList &arguments,
                                  int timeoutMs = ProcessTimeoutMs,
                                  const QProcessEnvironment &environment = QProcessEnvironment());

private:
    // What one conversion, or one print of another program, asked for.
    struct TConversion
    {
        bool tiffOnly = false;
        bool scanJob = false;
        QPointer<QObject> requester; // the compose form whose print this is, if one asked
        QString folder;              // where the caller wants its TIFF (tiffOnly)
        QString convertedFile;
        TFaxSendOutcome sendFaxResult = TFaxSendOutcome::Failed; // the scan job's result
        TSendRecord scanRecord;                                  // what became of the scan file's faxes
        bool showMessages = true;
        bool cutOff = false; // the end of the program came first
        // Nobody else holds the document (no form asked for its print): until its faxes are handled,
        // it or its pages wait for the next start.
        bool keepLeft = false;
        QString failure; // why the scan file did not go, for the person
    };
    using TConversionPtr = std::shared_ptr<TConversion>;

    TJobTask<QString> convertFile(TFaxClientController &controller, QString fileName, TConversionPtr conversion);
    TJobTask<QString> convertOne(QString file, TConversionPtr conversion);
    // The compose form that has just marked itself as printing and whose pages nobody waits for yet.
    QObject *requestingForm(TFaxClientController &controller) const;
    int printFileToFaxPrinter(const QString &file, const TConversion &conversion, quint64 *printJob);
    void message(const QString &text, int caption, bool error, bool showMessages, bool scanJob,
                 const char *scanLogFormat);
    // A scan file goes to the error folder: the person sees why in a balloon that waits for nobody,
    // and the scan log says the same.
    static void tellScanFileSetAside(const QString &fileName, const QString &why);
    // Why a fax of a scan file did not go, with its number when it has one.
    static QString scanFaxFailure(const TFaxFields &fields, const QString &reason);
    TFaxClientController *controller() const;
    // Handles one captured job; false when it left faxes unhandled that the next start must take.
    // `waitingAtArrival`: the forms that waited for their own print when another program's job
    // arrived; they take none of its pages, however long its handling waits for its turn.
    TJobTask<bool> handleJob(TConversionPtr conversion, TCapturedJobPtr job,
                             QList<QPointer<QObject>> waitingAtArrival = {});
    // What the faxes of one job share while it is handled, and one fax on its way. Each lives in
    // the frame of the coroutine that makes it (handleJob, handleFax), which outlives every step
    // it is handed to.
    struct TJobRun;
    struct TFaxRun;
    // Without a work folder nothing is written: the job's result then.
    bool noWorkFolder(const TConversion *conversion, const QString &caption);
    // One fax of the job: the job's result when the fax ends the job, none when the next fax goes on.
    TJobTask<std::optional<bool>> handleFax(TJobRun &run, qint32 index);
    // The facts of the fax that hold for the whole of its handling: its record, the job, its fields.
    TFaxRun faxFacts(const TJobRun &run, qint32 index) const;
    // A fax sent or kept before the program ended: its pages go, nothing else happens.
    static void passHandledBefore(TJobRun &run, qint32 index, TCapturedFaxRoute::TRoute route);
    // The fax's pages become its fax file.
    TJobTask<void> writeFax(TJobRun &run, TFaxRun &fax);
    // The send quality of the fax: its own, else that of the form that printed it, else the setting.
    int faxQuality(const TJobRun &run, const TFaxFields &fields) const;
    // The form that printed the fax and the open forms, as they are now.
    void lookAtForms(const TJobRun &run, TFaxRun &fax) const;
    // The connection and the user's answer, gathered until the route needs neither.
    TJobTask<TCapturedFaxRoute::TRoute> settleRoute(TJobRun &run, TFaxRun &fax, TCapturedFaxRoute::TRoute route);
    // The fax goes its route: the job's result when that ends the job, none when the next fax goes on.
    TJobTask<std::optional<bool>> carryOut(TJobRun &run, TFaxRun &fax, TCapturedFaxRoute::TRoute route);
    // The end of the program cut the job off: false, the job's result then.
    static bool cutOff(TConversion *conversion);
    // An open form takes the fax, its fields and its pages.
    void joinForm(const QPointer<QObject> &form, const QString &tiff, const std::shared_ptr<TJobWorkFolder> &folder,
                  const TFaxFields &fields);
    // The moments of a fax's send written to the records that stand for it.
    static TMailSendHooks sendHooks(const TSendRecord &jobRecord, const TSendRecord &scanRecord, int fax,
                                    qsizetype faxes);
    // The connection a fax needs now; whoever has to know is told why there is none.
    bool connectionFor(TFaxClientController &c, TConversion *conversion, const TFaxFields &fields,
                       const QString &caption);
    TJobTask<void> handleOtherProgramsPrint(TCapturedJobPtr job, QList<QPointer<QObject>> waitingAtArrival);
    // A sign-in for the kept prints: the user was told of the failure when they were kept.
    TJobTask<void> signInQuietly();
    // The kept prints are taken from the spool folder again, as at a start; false while a print of
    // this client renders (its pages pass through the spool folder).
    bool handOnKeptPrints();
    TJobTask<void> scanJob(QString fileName, TJobDone done);
    // The form the job's print was made for, and the open forms another job's pages may join.
    struct TPrintingForm
    {
        QObject *form = nullptr;
        ICaptureForms::TFormState state;
        QList<TCapturedFaxRoute::TOpenForm> openForms;
        QObject *lastUnsent = nullptr; // the newest open form that may take the pages
    };
    TPrintingForm printingForm(TFaxFormCollection *collection, const TConversion *conversion,
                               const QList<QPointer<QObject>> &waitingAtArrival) const;
    // The form that printed the document while it is unsent and not going out, with its state.
    QObject *requesterOf(const TConversion *conversion, ICaptureForms::TFormState &state) const;
    // Which named documents were refused and why, one line each; empty when none was.
    static QString refusedFilesText(const TFaxFields &fields);
    static void addWatermarks(const TFaxFields &fields, const TPageList &pages);
    static TJobTask<bool> writeFaxTiff(TPageList pages, QString tiff, int yResolution, int fax, QString caption);
    // What became of a fax given to a new form: it went or is the form's, its form keeps it on
    // disk for the user, or the end of the program cut its send off (the job's record stands for it).
    enum class TNewFormEnd { Handed, Kept, CutOff };
    // A new form with the fax: sent at once when its fields ask for it and it is complete, else shown.
    TJobTask<TNewFormEnd> sendFromNewForm(TFaxClientController &controller, TConversionPtr conversion,
                                          TFaxFields fields, QString tiff, std::shared_ptr<TJobWorkFolder> folder,
                                          TMailSendHooks hooks);
    // A new form with a fax that may have gone out before the program ended, shown with a notice
    // that says so: the user sends it again (with its Message-ID) or discards it. True when the
    // form keeps it on disk.
    bool offerInDoubt(TFaxClientController &controller, TFaxFields fields, const QString &tiff,
                      const std::shared_ptr<TJobWorkFolder> &folder, const TSendRecord::TDoubt &doubt);
    // The form holds its fax on disk as a kept fax.
    bool keptByForm(const QPointer<QObject> &form) const;
    // The job's work folder lives as long as the form that holds its pages.
    static void keepFolderWithForm(QObject *form, const std::shared_ptr<TJobWorkFolder> &folder);
    void showWait(TFaxClientController &controller);
    void closeWait(TFaxClientController &controller);

    QPointer<TQuorvanePrinter> m_printer;
    TFaxClientController *m_controller = nullptr;
    std::shared_ptr<ICaptureForms> m_forms;
    QString m_pclConverter;
    // The pages each print that is waited for goes to.
    std::map<quint64, TJobEvent<TCapturedJobPtr>> m_waiting;
    // Forms whose own print is under way, and forms a job is still filling: no other job's pages
    // go into them.
    QList<QPointer<QObject>> m_requesters;
    QList<QPointer<QObject>> m_jobForms;
    int m_waitShown = 0; // jobs that show the wait window
    std::unique_ptr<TKeptPrintRetry> m_keptPrints;
};
