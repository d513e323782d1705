#pragma once

#include "commons_clients/records/ErrorObject.h"
#include "commons_clients/records/SharedTypes.h"
#include "documents/capture/CapturedJob.h"
#include "documents/imaging/PageList.h"
#include "platform/printing/CaptureChannel.h"
#include "platform/printing/CaptureRenderer.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class QThread;
class TGhostscriptSession;

// The capture converter: prints documents through the render path, polls the user's capture block
// once a second, turns each announced TIFF into fax-size page bitmaps and raises ConvertedReady.
// Only files inside the user's spool folder are read or deleted.
// The client's own prints never go through the block: each gets a job number, is rendered on a
// worker (one after the other) and comes back with that number, so it reaches the conversion that
// waits for it; a job from the block carries number 0 (printed by another program).
class TCommonTIFFPrinterConverter : public QObject
{
    Q_OBJECT
public:
    static constexpr int PollIntervalMs = 1000;

    // `userTempFolder` empty: the user's capture folder (UserFolders::CaptureFolder()).
    explicit TCommonTIFFPrinterConverter(const QString &printerName, const QString &userTempFolder = QString(),
                                         QObject *parent = nullptr);
    ~TCommonTIFFPrinterConverter() override;

    TPrinterKind GetPrinterKind() const { return pkCommonTIFFPrinter; }
    // Queues the file for printing: 1 started, -1155 no print path for its type, -1 it cannot be
    // read. `printJob` receives the number its pages will carry. A print that fails later still
    // raises ConvertedReady, with empty lists.
    // `scanJob`: the print of a scan file, which the file itself stands for after a crash (its pages
    // are never taken over as a print of another program).
    // `runRecord`: a record of a mass-fax run, a PDF in the run's folder; the records of one folder
    // are drawn by one Ghostscript kept running until no record came for RunIdleMs. Runs side by
    // side each keep their own.
    // `keepLeft`: nobody else holds the document (a print handed over by another program): a copy
    // waits in a job folder of its own until the pages stand for it there, so that a program ended
    // meanwhile prints it again at its next start.
    int PrintFile(const QString &fileName, quint64 *printJob = nullptr, bool scanJob = false, bool runRecord = false,
                  bool keepLeft = false);
    static constexpr int RunIdleMs = 30000;
    bool SetDithering(int) { return true; }
    bool SetResolution(int) { return true; }
    bool DeInit(TErrorObject &) { return true; }
    // Processes the pair as a printed job, whose pages carry `printJob` (ReservePrintJob; 0: a print
    // of another program); false when the TIFF lies outside the spool folder.
    bool SendTiffAndTagsToPrinterObject(const QString &tiffName, const QString &tagsName, quint64 printJob = 0);
    // A number for pages that come from elsewhere than PrintFile, so that their caller knows them.
    quint64 ReservePrintJob() { return ++m_lastJob; }

    // One poll of the block (the timer calls it; tests may too).
    void Poll();
    // Jobs waiting in the user's spool folders: complete ones are processed as printed by another
    // program, partial ones untouched for `staleMs` are removed. With `jobFolders` (at the start
    // only) also the jobs a client had taken and not finished when it ended. A complete job newer
    // than `settleMs` is left to its announcement, which may be on its way. The number of jobs
    // taken over.
    int TakeOverLeftJobs(qint64 staleMs = StalePartMs, bool jobFolders = true, qint64 settleMs = 0);
    static constexpr qint64 StalePartMs = 10 * 60 * 1000;
    // How long a job may wait for its announcement while the program runs: after that it is taken
    // as one whose announcement got lost.
    static constexpr qint64 UnannouncedMs = 60 * 1000;
    static constexpr int SweepEveryPolls = 10;
    // The mark of a job folder that holds the pages of a scan file's print.
    static constexpr char ScanJobMark[] = "scan-job";
    // The sub-folder of a job folder where a kept document waits for its pages.
    static constexpr char LeftDocumentFolder[] = "document";
    // Numbers of the prints queued or rendering (the printer releases their waiters when the
    // converter goes).
    QList<quint64> PendingPrints() const;

    QString PrinterName() const { return m_printerName; }
    QString SpoolFolder() const { return m_spoolFolder; }
    // Every spool folder this converter takes jobs from, SpoolFolder() first.
    QStringList SpoolFolders() const { return m_spoolFolders; }
    bool IsInsideSpoolFolder(const QString &path) const;
    // Send quality for fitting the pages (1 fine, else normal); the setting by default.
    void SetSendQualitySource(std::function<int()> source) { m_quality = std::move(source); }
    // Dithering kind the fax will be made with; the setting by default.
    void SetDitheringSource(std::function<int()> source) { m_dithering = std::move(source); }
    // Chance of the day-old clean-up per job, 1 in n (1: every job).
    void SetCleanupOdds(int n) { m_cleanupOdds = n; }
    // A print in progress (tests wait for it).
    bool IsPrinting() const { return !m_printing.isNull() || !m_queue.isEmpty(); }

signals:
    // A handler that goes on with the job keeps the pointer; the job's files go when nobody
    // holds it any more. Its PrintJob is 0 for a job printed by another program.
    void ConvertedReady(const TCapturedJobPtr &job);

private:
    struct TPrint
    {
        quint64 job = 0;
        QString file; // what the worker prints (or converts first, `office`)
        QString title;
        bool made = false; // `file` was made for this print and goes afterwards
        bool office = false;
        bool fine = false;       // fine send quality
        int dithering = -1;      // the fax's dithering kind
        bool cleanUp = false;    // this job clears out day-old files
        bool scanJob = false;    // the print of a scan file
        QStringList pageOptions; // the user's page orientation and size, as the queue would apply them
        std::shared_ptr<TGhostscriptSession> session; // the run's Ghostscript, for a record of a run
        QString leftFolder;                           // the job folder where a copy of the document waits (`keepLeft`)
    };
    // Queues the print; `print.file` is the document to print.
    int queuePrint(TPrint print, const QString &fileName, quint64 *printJob, bool runRecord);
    // A new job folder holding a copy of the document; empty when none could be made.
    QString keepDocument(const QString &fileName) const;
    // Prints again a document an earlier client kept in `folder`; false when it cannot be printed.
    bool printLeftDocument(const QString &folder, const QString &document);
    std::shared_ptr<TGhostscriptSession> runSessionFor(const QString &record);
    // Ends the Ghostscripts of runs whose records stopped coming.
    void endIdleRuns();
    void startNextPrint();
    void processJob(const QString &tiffName, const QString &tagsName, quint64 printJob = 0);
    int takeOverLeftJobs(const QString &spoolFolder, qint64 staleMs, bool jobFolders, qint64 settleMs);
    QString spoolFolderOf(const QString &path) const;
    void announceJob(const TCapturedJobPtr &job);
    // The job's pages fitted to the fax page and per-page texts; the TIFF moves into the job's folder,
    // where the pages that need no page file stay until the job has been handled. Any thread.
    static void decodeJob(const QString &tiffName, const QString &tagsName, const QString &spoolFolder, bool fine,
                          bool cleanUp, TCapturedJob &job, bool scanJob = false, const QString &leftFolder = QString());
    // How the pages of one of the client's own prints become fax pages as they are drawn.
    static TFaxDrawing faxDrawingFor(const TPrint &print);
    static QStringList pageTexts(const QString &tagsName, const QString &tiffName, int pages);
    static bool isInsideFolder(const QString &spoolFolder, const QString &path);

    QString m_printerName;
    QString m_userTempFolder;
    QString m_spoolFolder;
    QStringList m_spoolFolders;
    bool m_ownFolderChosen = false;
    TCaptureChannel m_channel;
    bool m_sweeping = false;
    int m_polls = 0;
    QTimer m_timer;
    struct TRunSession
    {
        std::shared_ptr<TGhostscriptSession> session;
        QDeadlineTimer idleFrom;
    };
    std::map<QString, TRunSession> m_runSessions; // by the run's folder
    QTimer m_runIdle;
    QPointer<QThread> m_printing;
    // Tells the running print to stop (its programs are killed): the converter goes.
    std::shared_ptr<std::atomic<bool>> m_stopPrinting;
    QList<TPrint> m_queue;
    quint64 m_printingJob = 0;
    std::shared_ptr<TCaptureJob> m_printingResult;
    TCapturedJobPtr m_printingDecoded;
    QString m_printingLeftFolder;
    quint64 m_lastJob = 0;
    std::function<int()> m_quality;
    std::function<int()> m_dithering;
    int m_cleanupOdds = 20;
};
