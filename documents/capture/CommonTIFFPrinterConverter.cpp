#include "documents/capture/CommonTIFFPrinterConverter.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FileHelpers.h"
#include "documents/capture/CaptureDocument.h"
#include "documents/capture/CapturedJob.h"
#include "documents/capture/SendRecord.h"
#include "documents/imaging/TIFFConversion.h"
#include "documents/ordertext/FaxFieldProcessor.h"
#include "platform/printing/CaptureRenderer.h"
#include "platform/printing/GhostscriptConfinement.h"
#include "platform/printing/GhostscriptSession.h"
#include "platform/printing/PrinterPageSetup.h"
#include "platform/settings/AtomicFile.h"
#include "platform/system/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcCapture, "qv.capture")

QString userTemp(const QString &folder)
{
    const QString temp = folder.isEmpty() ? UserFolders::CaptureFolder() : folder;
    return temp.isEmpty() || temp.endsWith(QLatin1Char('/')) ? temp : temp + QLatin1Char('/');
}

// The spool folders a job of this user may wait in: the converter's own first, then those of the
// user's other capture folders (the printer side picks its folder when it prints, not when the
// client started).
QStringList spoolFolders(const QString &own, bool ownChosen)
{
    QStringList folders;
    if (!own.isEmpty())
        folders << own;
    if (ownChosen)
        return folders;
    for (const QString &capture : UserFolders::CaptureFolders()) {
        const QString spool = TCaptureRenderer::SpoolFolder(capture);
        if (!spool.isEmpty() && !folders.contains(spool))
            folders << spool;
    }
    return folders;
}

constexpr char JobFolderPrefix[] = ".job-";

bool isJobFolder(const QFileInfo &folder)
{
    return folder.isDir() && !folder.isSymLink() && folder.fileName().startsWith(QLatin1String(JobFolderPrefix));
}

// A new job folder in the spool folder, held by this process; empty when none can be made.
QString newJobFolder(const QString &spoolFolder)
{
    QTemporaryDir made(spoolFolder + QLatin1String(JobFolderPrefix) + QStringLiteral("XXXXXX"));
    made.setAutoRemove(false);
    if (!made.isValid())
        return QString();
    TCapturedJob::Hold(made.path(), true);
    return made.path();
}

// A job folder whose document or pages nobody needs any more goes.
void dropJobFolder(const QString &folder)
{
    TCapturedJob::Hold(folder, false);
    QDir(folder).removeRecursively();
}

// Day-old files nobody will ask for any more; a complete job waits for the client however long
// the user stays away.
void removeDayOldFiles(const QString &spoolFolder)
{
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    const QDir spool(spoolFolder);
    for (const QFileInfo &file : spool.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (file.lastModified() >= dayAgo)
            continue;
        const QString name = file.fileName();
        const QString tiff = file.path() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".tif");
        if ((name.endsWith(QLatin1String(".tif")) && file.size() > 0) ||
            (name.endsWith(QLatin1String(".txt")) && QFileInfo(tiff).size() > 0))
            continue;
        QFile::remove(file.filePath());
    }
}

} // namespace

TCommonTIFFPrinterConverter::TCommonTIFFPrinterConverter(const QString &printerName, const QString &userTempFolder,
                                                         QObject *parent)
    : QObject(parent), m_printerName(printerName), m_userTempFolder(userTemp(userTempFolder)),
      m_spoolFolder(TCaptureRenderer::SpoolFolder(m_userTempFolder)),
      m_spoolFolders(spoolFolders(m_spoolFolder, !userTempFolder.isEmpty())),
      m_ownFolderChosen(!userTempFolder.isEmpty()), m_channel(m_userTempFolder)
{
    QString error;
    if (!m_channel.Open(&error))
        qCWarning(lcCapture) << "capture block not available:" << error;
    m_quality = [] { return GetSendQualitaet(); };
    m_dithering = [] { return GetPDFCreatorPrinterDitherings(); };
    m_timer.setInterval(PollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TCommonTIFFPrinterConverter::Poll);
    m_timer.start();
    // A run's Ghostscript ends once its records have stopped coming.
    m_runIdle.setSingleShot(true);
    connect(&m_runIdle, &QTimer::timeout, this, &TCommonTIFFPrinterConverter::endIdleRuns);
}

TCommonTIFFPrinterConverter::~TCommonTIFFPrinterConverter()
{
    m_timer.stop();
    // Kept documents not yet printed wait for the next start (or another converter of this one).
    for (const TPrint &print : std::as_const(m_queue))
        if (!print.leftFolder.isEmpty())
            TCapturedJob::Hold(print.leftFolder, false);
    m_queue.clear();
    if (m_printing) {
        // A long print (thousands of pages) is not waited for: its programs are killed, and the
        // thread ends soon after.
        m_stopPrinting->store(true);
        m_printing->wait();
        delete m_printing.data();
    }
    // Nobody takes the pages of the print that was running; they would come back as a stray job.
    if (m_printingResult)
        for (const QString &file : {m_printingResult->tiffPath, m_printingResult->tagsPath})
            if (!file.isEmpty())
                QFile::remove(file);
    // The pages of a kept document stand for it now: they stay for the next start, as the document
    // does when it gave none yet.
    if (m_printingDecoded && !m_printingLeftFolder.isEmpty())
        m_printingDecoded->SetKept(true);
    else if (m_printingDecoded)
        m_printingDecoded->RemoveAll();
    m_printingDecoded.reset();
    if (!m_printingLeftFolder.isEmpty())
        TCapturedJob::Hold(m_printingLeftFolder, false);
}

QList<quint64> TCommonTIFFPrinterConverter::PendingPrints() const
{
    QList<quint64> jobs;
    if (m_printingJob != 0)
        jobs << m_printingJob;
    for (const TPrint &print : m_queue)
        jobs << print.job;
    return jobs;
}

int TCommonTIFFPrinterConverter::TakeOverLeftJobs(qint64 staleMs, bool jobFolders, qint64 settleMs)
{
    // One sweep at a time: a job handled below may run a nested event loop that polls again.
    if (m_sweeping)
        return 0;
    m_sweeping = true;
    // A capture folder may have come since the start (the user's runtime folder, at a login).
    if (!m_ownFolderChosen)
        m_spoolFolders = spoolFolders(m_spoolFolder, false);
    int taken = 0;
    for (const QString &spool : m_spoolFolders)
        taken += takeOverLeftJobs(spool, staleMs, jobFolders, settleMs);
    m_sweeping = false;
    return taken;
}

int TCommonTIFFPrinterConverter::takeOverLeftJobs(const QString &spoolFolder, qint64 staleMs, bool jobFolders,
                                                  qint64 settleMs)
{
    // The render path writes "<stem>.tif.part", ".pdf.part" and ".txt.part", claims "<stem>.tif"
    // empty and renames the parts into place when the job is complete.
    struct TLeft
    {
        bool part = false;
        qint64 tiffSize = -1;
        QDateTime newest;
        QStringList files;
    };
    QMap<QString, TLeft> jobs;
    const QDir spool(spoolFolder);
    for (const QFileInfo &entry : spool.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (entry.isSymLink())
            continue;
        const QString name = entry.fileName();
        QString stem;
        bool part = false;
        for (const char *suffix : {".tif.part", ".pdf.part", ".txt.part", ".tif"}) {
            if (name.endsWith(QLatin1String(suffix))) {
                stem = name.left(name.size() - qsizetype(std::strlen(suffix)));
                part = name.endsWith(QLatin1String(".part"));
                break;
            }
        }
        if (stem.isEmpty())
            continue;
        TLeft &job = jobs[stem];
        job.part = job.part || part;
        if (!part)
            job.tiffSize = entry.size();
        if (!job.newest.isValid() || entry.lastModified() > job.newest)
            job.newest = entry.lastModified();
        job.files << entry.absoluteFilePath();
    }
    int taken = 0;
    const auto process = [&](const QString &tiff, const QString &tags) {
        ++taken;
        try {
            processJob(tiff, tags);
        } catch (const std::exception &e) {
            qCWarning(lcCapture) << "job" << tiff << "failed:" << e.what();
        }
    };
    const QDateTime staleBefore = QDateTime::currentDateTime().addMSecs(-staleMs);
    const QDateTime settledBefore = QDateTime::currentDateTime().addMSecs(-settleMs);
    // Jobs a client had taken and not finished when it ended: their printed pages are still in
    // their folder and are handled again; a folder whose pages went out holds leftovers only.
    // Only at the start: while the client runs, these folders are jobs in hand (and those this
    // process already holds are skipped even then).
    if (jobFolders) {
        for (const QFileInfo &folder : spool.entryInfoList({QLatin1String(JobFolderPrefix) + u'*'},
                                                           QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (!isJobFolder(folder) || TCapturedJob::IsHeld(folder.absoluteFilePath()))
                continue;
            QDir job(folder.absoluteFilePath());
            // The pages of a scan file's print: the file, still in its folder until its job is
            // done, is handed on again by the scan engine; its pages would send it twice.
            if (QFileInfo::exists(job.filePath(QLatin1String(ScanJobMark)))) {
                qCInfo(lcCapture) << "pages of an unfinished scan job removed:" << job.path();
                job.removeRecursively();
                continue;
            }
            const QFileInfoList printed = job.entryInfoList({QStringLiteral("*.tif")}, QDir::Files);
            if (printed.isEmpty() || printed.first().size() <= 0) {
                // A document handed over whose pages had not come yet: it is printed again.
                const QFileInfoList left =
                    QDir(job.filePath(QLatin1String(LeftDocumentFolder))).entryInfoList(QDir::Files);
                if (!left.isEmpty() && printLeftDocument(job.path(), left.first().absoluteFilePath())) {
                    ++taken;
                    continue;
                }
                job.removeRecursively();
                continue;
            }
            const QString tiff = printed.first().absoluteFilePath();
            qCInfo(lcCapture) << "job left unfinished taken over again:" << tiff;
            process(tiff, printed.first().path() + u'/' + printed.first().completeBaseName() + QStringLiteral(".txt"));
        }
    }
    // A Ghostscript's temporary folder lives no longer than its drawing; one this old a killed
    // process left.
    for (const QFileInfo &folder : spool.entryInfoList({QLatin1String(TGhostscriptConfinement::FolderPrefix) + u'*'},
                                                       QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!folder.isSymLink() && folder.lastModified() < staleBefore)
            QDir(folder.absoluteFilePath()).removeRecursively();
    for (auto it = jobs.cbegin(); it != jobs.cend(); ++it) {
        const QString tiff = spoolFolder + it.key() + QStringLiteral(".tif");
        const QString tags = spoolFolder + it.key() + QStringLiteral(".txt");
        if (it->part || it->tiffSize <= 0) {
            // A job still being written changes its files; one that has not for long never ends.
            if (it->newest < staleBefore) {
                qCInfo(lcCapture) << "partial job removed:" << it.key();
                for (const QString &file : it->files + QStringList{tags})
                    QFile::remove(file);
            }
            continue;
        }
        if (settleMs > 0 && it->newest >= settledBefore)
            continue;
        qCInfo(lcCapture) << "job left in the spool folder taken over:" << tiff;
        process(tiff, tags);
    }
    return taken;
}

QString TCommonTIFFPrinterConverter::spoolFolderOf(const QString &path) const
{
    for (const QString &spool : m_spoolFolders)
        if (isInsideFolder(spool, path))
            return spool;
    return QString();
}

bool TCommonTIFFPrinterConverter::IsInsideSpoolFolder(const QString &path) const
{
    return !spoolFolderOf(path).isEmpty();
}

bool TCommonTIFFPrinterConverter::isInsideFolder(const QString &spoolFolder, const QString &path)
{
    if (spoolFolder.isEmpty() || path.isEmpty())
        return false;
    const QFileInfo info(path);
    // The folder part resolved, the file itself not followed: a link named like a job is no job.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString spool = QFileInfo(spoolFolder).canonicalFilePath();
    return !folder.isEmpty() && folder == spool && !info.isSymLink();
}

void TCommonTIFFPrinterConverter::Poll()
{
    m_timer.stop();
    // A job whose announcement did not reach the block (full, or the printer side used another
    // capture folder than this client) is found in the spool folders now and then. Never while a
    // print of this client renders: its pages pass through the spool folder on their way.
    if (++m_polls % SweepEveryPolls == 0 && !IsPrinting())
        TakeOverLeftJobs(StalePartMs, false, UnannouncedMs);
    const QString text = m_channel.Take();
    if (text.isEmpty()) {
        m_timer.start();
        return;
    }
    for (const TCaptureChannel::TJobLine &job : TCaptureChannel::ParseJobLines(text)) {
        if (!IsInsideSpoolFolder(job.tiff)) {
            qCWarning(lcCapture) << "job outside the spool folder refused:" << job.tiff;
            continue;
        }
        try {
            processJob(job.tiff, job.tags);
        } catch (const std::exception &e) {
            qCWarning(lcCapture) << "job" << job.tiff << "failed:" << e.what();
        }
    }
    m_timer.start();
}

bool TCommonTIFFPrinterConverter::SendTiffAndTagsToPrinterObject(const QString &tiffName, const QString &tagsName,
                                                                 quint64 printJob)
{
    if (!IsInsideSpoolFolder(tiffName)) {
        qCWarning(lcCapture) << "job outside the spool folder refused:" << tiffName;
        return false;
    }
    processJob(tiffName, tagsName, printJob);
    return true;
}

QStringList TCommonTIFFPrinterConverter::pageTexts(const QString &tagsName, const QString &tiffName, int pages)
{
    // The job's text has one form-feed-ended section per page; each page gets its own file, so
    // that a command on one page counts once and belongs to that page.
    QFile tags(tagsName);
    if (!tags.open(QIODevice::ReadOnly))
        return {};
    const QStringList sections = QString::fromUtf8(tags.readAll()).split(QLatin1Char('\f'));
    tags.close();
    const QFileInfo tiff(tiffName);
    const QString stem = tiff.path() + QLatin1Char('/') + tiff.completeBaseName();
    QStringList files;
    for (int page = 0; page < pages; ++page) {
        const QString name = QStringLiteral("%1.page%2.txt").arg(stem).arg(page + 1);
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return files;
        if (page < sections.size())
            file.write(sections.at(page).toUtf8());
        files.append(name);
    }
    return files;
}

void TCommonTIFFPrinterConverter::processJob(const QString &tiffName, const QString &tagsName, quint64 printJob)
{
    struct RaiseAtEnd
    {
        TCommonTIFFPrinterConverter &self;
        TCapturedJobPtr job;
        // Also after an exception, so that a waiting caller is released.
        ~RaiseAtEnd() { self.announceJob(job); }
    } raise{*this, std::make_shared<TCapturedJob>(printJob)};
    raise.job->Caption = QFileInfo(tiffName).completeBaseName();
    const bool cleanUp = m_cleanupOdds <= 1 || QRandomGenerator::global()->bounded(m_cleanupOdds) == 0;
    QString spool = spoolFolderOf(tiffName);
    // A job taken back from the folder of an unfinished one: its spool folder is one up.
    if (spool.isEmpty() && isJobFolder(QFileInfo(QFileInfo(tiffName).path())))
        spool = spoolFolderOf(QFileInfo(tiffName).path());
    if (spool.isEmpty())
        spool = m_spoolFolder;
    decodeJob(tiffName, tagsName, spool, m_quality && m_quality() == 1, cleanUp, *raise.job);
}

void TCommonTIFFPrinterConverter::announceJob(const TCapturedJobPtr &job)
{
    // A handler that goes on with the job holds it; one nobody holds goes now.
    emit ConvertedReady(job);
}

void TCommonTIFFPrinterConverter::decodeJob(const QString &tiffName, const QString &tagsName,
                                            const QString &spoolFolder, bool fine, bool cleanUp, TCapturedJob &job,
                                            bool scanJob, const QString &leftFolder)
{
    // An empty TIFF is the claim of a job still being written, not a job.
    const QFileInfo pages(tiffName);
    if (!pages.isFile() || pages.size() <= 0)
        return;
    if (cleanUp)
        removeDayOldFiles(spoolFolder);
    // Pages are named 1.bmp, 2.bmp ... beside their TIFF, and two jobs may be decoded at once (or
    // one handled while the next is decoded): each job gets a folder of its own. The printed pages
    // and text stay there until the job has been handled, so a client that ends before that finds
    // them at its next start. Moving the TIFF in is what takes the job: only one taker can.
    const QFileInfo printed(tiffName);
    const bool takenBefore = isJobFolder(QFileInfo(printed.path())) && isInsideFolder(spoolFolder, printed.path()) &&
                             printed.path() != QDir(spoolFolder).path();
    QString folder = printed.path();
    QString tiff = tiffName;
    if (!takenBefore && !leftFolder.isEmpty()) {
        // The pages join the kept document's folder and stand for it from then on.
        folder = leftFolder;
        tiff = folder + u'/' + printed.fileName();
        if (!QFile::rename(tiffName, tiff))
            throw std::runtime_error("cannot take " + tiffName.toStdString());
        QDir(folder + u'/' + QLatin1String(LeftDocumentFolder)).removeRecursively();
    } else if (!takenBefore) {
        folder = newJobFolder(spoolFolder);
        if (folder.isEmpty())
            throw std::runtime_error("cannot take " + tiffName.toStdString());
        tiff = folder + u'/' + printed.fileName();
        // Marked before the pages move in: a start after a crash never finds them unmarked.
        QFile mark(folder + u'/' + QLatin1String(ScanJobMark));
        if (scanJob && !mark.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            TCapturedJob::Hold(folder, false);
            QDir().rmdir(folder);
            throw std::runtime_error("cannot mark " + tiffName.toStdString());
        }
        mark.close();
        if (!QFile::rename(tiffName, tiff)) {
            QFile::remove(mark.fileName());
            TCapturedJob::Hold(folder, false);
            QDir().rmdir(folder);
            throw std::runtime_error("cannot take " + tiffName.toStdString());
        }
    }
    // A tags file from elsewhere is neither read nor deleted.
    const QString ownTags = folder + u'/' + QFileInfo(tiff).completeBaseName() + QStringLiteral(".txt");
    const bool tagsTaken =
        tagsName == ownTags || (isInsideFolder(spoolFolder, tagsName) && QFile::rename(tagsName, ownTags));
    const QString tags = tagsTaken ? ownTags : QString();
    job.SetFolder(folder, tiff, tags);
    job.Pages = TTIFFConversion::PrinterPagesForFax(
        tiff, fine ? TTIFFConversion::FaxResYFine : TTIFFConversion::FaxResYNormal, TTIFFConversion::FaxResX,
        TTIFFConversion::FaxPageWidthInches, TTIFFConversion::FaxPageHeightInches, !fine);
    if (!tags.isEmpty() && QFileInfo(tags).isFile())
        job.Texts = pageTexts(tags, tiff, int(job.Pages.size()));
}

TFaxDrawing TCommonTIFFPrinterConverter::faxDrawingFor(const TPrint &print)
{
    // Only a fine fax takes the drawn page as it is (a normal one is scaled first), and only
    // without a watermark, which goes onto the page before it is dithered.
    if (!print.fine)
        return {};
    const int kind = print.dithering;
    TFaxDrawing drawing;
    drawing.appliesTo = [](const QString &text) {
        if (text.isEmpty())
            return true;
        TFaxFieldProcessor fields;
        fields.SetLogSink([](const QString &) {}); // the client reads the commands again, and logs them then
        // Read as the client reads the job's page texts.
        fields.ReadPageTexts(text.split(QLatin1Char('\f')), false);
        fields.ParseFaxFields();
        return std::none_of(fields.FaxFields.cbegin(), fields.FaxFields.cend(),
                            [](const TFaxFields &fax) { return !fax.WatermarkFields.isEmpty(); });
    };
    drawing.finish = [kind](const uchar *grey, int width, int height, QByteArray &rows) {
        return TTIFFConversion::DitherGreyPage(grey, width, height, kind, rows);
    };
    return drawing;
}

std::shared_ptr<TGhostscriptSession> TCommonTIFFPrinterConverter::runSessionFor(const QString &record)
{
    const QString folder = QDir::cleanPath(QFileInfo(record).absolutePath());
    TRunSession &run = m_runSessions[folder];
    if (!run.session)
        run.session = std::make_shared<TGhostscriptSession>(folder, TCaptureRenderer::DrawingArguments());
    run.idleFrom = QDeadlineTimer(RunIdleMs);
    if (!m_runIdle.isActive())
        m_runIdle.start(RunIdleMs);
    return run.session;
}

void TCommonTIFFPrinterConverter::endIdleRuns()
{
    qint64 next = -1;
    for (auto run = m_runSessions.begin(); run != m_runSessions.end();) {
        if (run->second.idleFrom.hasExpired()) {
            // A record still drawing holds it until it is done.
            run = m_runSessions.erase(run);
            continue;
        }
        const qint64 left = run->second.idleFrom.remainingTime();
        next = next < 0 ? left : std::min(next, left);
        ++run;
    }
    if (next >= 0)
        m_runIdle.start(int(std::max<qint64>(next, 1)));
}

int TCommonTIFFPrinterConverter::PrintFile(const QString &fileName, quint64 *printJob, bool scanJob, bool runRecord,
                                           bool keepLeft)
{
    TPrint print;
    print.scanJob = scanJob;
    if (keepLeft && QFileInfo(fileName).isFile()) {
        // Not printed without its copy: the caller keeps its document and is told.
        print.leftFolder = keepDocument(fileName);
        if (print.leftFolder.isEmpty()) {
            qCWarning(lcCapture) << "no copy of" << fileName << "can wait in" << m_spoolFolder;
            return -1;
        }
    }
    const QString leftFolder = print.leftFolder;
    const int rc = queuePrint(std::move(print), fileName, printJob, runRecord);
    if (rc != 1 && !leftFolder.isEmpty())
        dropJobFolder(leftFolder);
    return rc;
}

QString TCommonTIFFPrinterConverter::keepDocument(const QString &fileName) const
{
    const QString folder = newJobFolder(m_spoolFolder);
    if (folder.isEmpty())
        return QString();
    // The copy appears whole or not at all (a start finds a folder without it empty and removes
    // it), and it is on the disk with the folders that lead to it before the print is taken.
    const QString documents = folder + u'/' + QLatin1String(LeftDocumentFolder);
    QString why;
    if (QDir().mkdir(documents) &&
        AtomicFile::copyDurably(fileName, documents + u'/' + QFileInfo(fileName).fileName(),
                                QFileDevice::ReadOwner | QFileDevice::WriteOwner, &why) &&
        AtomicFile::syncFolder(documents, &why) && AtomicFile::syncFolder(folder, &why))
        return folder;
    qCWarning(lcCapture) << "the copy of" << fileName << "cannot be kept:" << why;
    dropJobFolder(folder);
    return QString();
}

bool TCommonTIFFPrinterConverter::printLeftDocument(const QString &folder, const QString &document)
{
    qCInfo(lcCapture) << "document left unprinted printed again:" << document;
    TPrint print;
    print.leftFolder = folder;
    TCapturedJob::Hold(folder, true);
    // Its pages carry a number nobody waits for: they come as a print of another program.
    if (queuePrint(std::move(print), document, nullptr, false) == 1)
        return true;
    TCapturedJob::Hold(folder, false);
    return false;
}

int TCommonTIFFPrinterConverter::queuePrint(TPrint print, const QString &fileName, quint64 *printJob, bool runRecord)
{
    print.title = QFileInfo(fileName).completeBaseName();
    // The same page as a print through the queue: text laid out on the paper and in the
    // orientation of the user's settings, then everything laid out as the queue does.
    const TPrinterPageSetup page = TPrinterPageSetup::FromSettings(GetPrinterPageOrientation(), GetPrinterPageSize());
    if (QFileInfo(fileName).isFile() && TCaptureDocument::KindOf(fileName) == TCaptureDocument::dkOffice) {
        // LibreOffice takes seconds to minutes: it runs on the worker like the rendering.
        if (TCaptureDocument::OfficeProgram().isEmpty()) {
            qCWarning(lcCapture) << "no print path for" << fileName;
            return TCaptureDocument::NoAssociation;
        }
        print.file = fileName;
        print.office = true;
    } else {
        QString error;
        const int prepared = TCaptureDocument::Prepare(fileName, m_spoolFolder, print.file, print.made, error, page);
        if (prepared != 0) {
            qCWarning(lcCapture) << error;
            return prepared;
        }
    }
    print.job = ++m_lastJob;
    print.pageOptions = page.JobOptions();
    print.fine = m_quality && m_quality() == 1;
    print.dithering = m_dithering ? m_dithering() : -1;
    print.cleanUp = m_cleanupOdds <= 1 || QRandomGenerator::global()->bounded(m_cleanupOdds) == 0;
    if (runRecord && !print.office && !print.made && print.file == fileName)
        print.session = runSessionFor(fileName);
    if (printJob)
        *printJob = print.job;
    m_queue.append(print);
    startNextPrint();
    return 1;
}

void TCommonTIFFPrinterConverter::startNextPrint()
{
    if (m_printing || m_queue.isEmpty())
        return;
    const TPrint print = m_queue.takeFirst();
    const QString spool = m_spoolFolder;
    auto result = std::make_shared<TCaptureJob>();
    auto decoded = std::make_shared<TCapturedJob>(print.job);
    auto error = std::make_shared<QString>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // Converting, rendering and decoding the pages all run here: the GUI thread only routes them.
    QThread *thread = QThread::create([print, spool, result, decoded, error, stop] {
        QString printable = print.file;
        bool made = print.made;
        if (print.office && TCaptureDocument::Prepare(print.file, spool, printable, made, *error) != 0)
            return;
        TCaptureJob job;
        const TFaxDrawing faxDrawing = faxDrawingFor(print);
        const bool rendered = TCaptureRenderer::Render(printable, spool, print.title, job, *error, print.pageOptions,
                                                       &faxDrawing, stop.get(), print.session.get());
        if (made)
            QFile::remove(printable);
        decoded->PastDrawingLimit = job.pastLimit;
        if (!rendered)
            return;
        *result = job;
        if (*stop)
            return; // the converter goes: nobody takes these pages
        decoded->Caption = QFileInfo(job.tiffPath).completeBaseName();
        try {
            decodeJob(job.tiffPath, job.tagsPath, spool, print.fine, print.cleanUp, *decoded, print.scanJob,
                      print.leftFolder);
        } catch (const std::exception &e) {
            *error = QString::fromUtf8(e.what());
        }
    });
    m_printing = thread;
    m_stopPrinting = stop;
    m_printingJob = print.job;
    m_printingResult = result;
    m_printingDecoded = decoded;
    m_printingLeftFolder = print.leftFolder;
    connect(thread, &QThread::finished, this, [this, thread, print, result, decoded, error] {
        thread->deleteLater();
        m_printing = nullptr;
        m_printingJob = 0;
        m_printingResult.reset();
        m_printingDecoded.reset();
        m_printingLeftFolder.clear();
        // A kept document that gave no pages cannot be printed: it is not tried again.
        if (!print.leftFolder.isEmpty() && decoded->Folder().isEmpty())
            dropJobFolder(print.leftFolder);
        // The next print renders while this one's pages are handled (which may wait for it).
        startNextPrint();
        // A print that produced no job still ends the wait of whoever printed it.
        if (result->tiffPath.isEmpty() || !error->isEmpty())
            qCWarning(lcCapture) << "printing" << print.title << "failed:" << *error;
        if (decoded->Caption.isEmpty())
            decoded->Caption = print.title;
        announceJob(decoded);
    });
    thread->start();
}
