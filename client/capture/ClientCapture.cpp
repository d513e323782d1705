#include "client/capture/ClientCapture.h"

#include "client/capture/CapturedFaxRoute.h"
#include "client/capture/KeptPrintRetry.h"
#include "client/compose/InDoubtNotice.h"
#include "client/core/FaxClientController.h"
#include "client/core/MainWindowHooks.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FileHelpers.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/system/JobQueue.h"
#include "commons_clients/system/JobWorkFolder.h"
#include "commons_clients/system/OffGuiThread.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "documents/capture/CommonTIFFPrinterConverter.h"
#include "documents/capture/QuorvanePrinter.h"
#include "documents/capture/ScanEngineLog.h"
#include "documents/capture/ScanEngineThread.h"
#include "documents/imaging/TIFFConversion.h"
#include "documents/ordertext/FaxFieldProcessor.h"
#include "documents/ordertext/TobitTagsConverting.h"
#include "platform/printing/DrawingLimits.h"
#include "platform/printing/GhostscriptConfinement.h"
#include "platform/system/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

#include <exception>
#include <memory>
#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lcConvert, "qv.convert")

QString withSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A new empty file of that extension in the folder; its name, or empty.
QString newWorkFile(const QString &folder, const QString &stem, const QString &extension)
{
    for (int n = 1; n < 100000; ++n) {
        QFile file(QStringLiteral("%1%2-%3%4").arg(withSlash(folder), stem).arg(n).arg(extension));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
    }
    return QString();
}

// The scan engine's `done`, told exactly once: a job dropped before its end (the program quits)
// tells it that the job was cut off.
class TDoneOnce
{
public:
    explicit TDoneOnce(TJobDone done) : m_done(std::move(done)) {}
    ~TDoneOnce()
    {
        if (m_done)
            m_done(TFaxSendOutcome::CutOff, QString());
    }
    TDoneOnce(const TDoneOnce &) = delete;
    TDoneOnce &operator=(const TDoneOnce &) = delete;
    void operator()(TFaxSendOutcome result, const QString &reason)
    {
        if (const TJobDone done = std::exchange(m_done, {}))
            done(result, reason);
    }

private:
    TJobDone m_done;
};

} // namespace

TClientCapture::TClientCapture(std::shared_ptr<ICaptureForms> forms) : m_forms(std::move(forms))
{
    TKeptPrintRetry::TActions actions;
    actions.connected = [this] {
        TFaxClientController *c = controller();
        return c && c->IsConnectionReady();
    };
    actions.signIn = [this] {
        if (controller() && !TJobQueue::Instance().Cancelled())
            TJobQueue::Instance().Enqueue(QStringLiteral("sign-in for kept prints"), signInQuietly());
    };
    actions.handOn = [this] { return handOnKeptPrints(); };
    actions.gaveUp = [this] {
        TFaxClientController *c = controller();
        if (c && c->Services().Dialogs && !TJobQueue::Instance().Cancelled())
            c->Services().Dialogs->ShowNotice(GetLanguageText(KeptPrintsWaitText),
                                              GetLanguageText(KeptPrintsWaitCaption), TClientMessageIcon::Warning);
    };
    m_keptPrints = std::make_unique<TKeptPrintRetry>(std::move(actions));
}

TClientCapture::~TClientCapture() = default;

TFaxClientController *TClientCapture::controller() const { return m_controller ? m_controller : fcc; }

QString TClientCapture::PclConverter() const
{
    if (!m_pclConverter.isEmpty())
        return m_pclConverter;
    for (const char *name : {"gpcl6", "pcl6"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString TClientCapture::scanFaxFailure(const TFaxFields &fields, const QString &reason)
{
    const QString numbers = fields.Faxnumbers.trimmed();
    return numbers.isEmpty() ? reason : FormatText(GetLanguageText(ScanFileNumberText), {numbers, reason});
}

void TClientCapture::tellScanFileSetAside(const QString &fileName, const QString &why)
{
    const QString text = FormatText(GetLanguageText(ScanFileSetAsideText),
                                    {ScanEngineLogName(fileName), why.trimmed(),
                                     QDir::toNativeSeparators(QFileInfo(ScanEngineLogFile()).absolutePath())});
    WriteScanEngineLog(text, sllError);
    if (!TJobQueue::Instance().Cancelled())
        TMainWindowHooks::ShowBalloon(GetLanguageText(ScanFileSetAsideCaption), text, true);
}

void TClientCapture::message(const QString &text, int caption, bool error, bool showMessages, bool scanJob,
                             const char *scanLogFormat)
{
    if (scanJob) {
        WriteScanEngineLog(QString::fromLatin1(scanLogFormat).arg(text), sllError);
        return;
    }
    // Nobody is told any more once the program quits.
    TFaxClientController *c = controller();
    if (showMessages && c && c->Services().Dialogs && !TJobQueue::Instance().Cancelled())
        c->Services().Dialogs->ShowMessage(text, GetLanguageText(caption),
                                           error ? TClientMessageIcon::Error : TClientMessageIcon::Information);
}

void TClientCapture::showWait(TFaxClientController &controller)
{
    if (m_waitShown++ == 0 && controller.Services().Dialogs)
        controller.Services().Dialogs->ShowWait(GetLanguageText(307));
}

void TClientCapture::closeWait(TFaxClientController &controller)
{
    if (m_waitShown > 0 && --m_waitShown == 0 && controller.Services().Dialogs)
        controller.Services().Dialogs->CloseWait();
}

QString TClientCapture::MakeConvertedTiffName(const QString &folder, const QString &tifNameCaption)
{
    QString name =
        tifNameCaption
            .mid(qMax(tifNameCaption.lastIndexOf(QLatin1Char('\\')), tifNameCaption.lastIndexOf(QLatin1Char('/'))) + 1)
            .left(80);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    name = (dot > 0 ? name.left(dot) : name) + QStringLiteral(".tif");
    name = MakeValidFileName(name, QStringLiteral("_"), 150);
    const QString path = withSlash(folder) + name;
    if (!QFileInfo::exists(path))
        return path;
    const QString stem = path.left(path.size() - 4);
    // Counted on until a free name comes: an existing fax is never overwritten.
    for (qint64 n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1_%2.tif").arg(stem).arg(n);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString TClientCapture::ClaimConvertedTiff(const QString &folder, const QString &tifNameCaption)
{
    // The name is the job's from its creation on: a job handled meanwhile finds it taken.
    for (;;) {
        const QString path = MakeConvertedTiffName(folder, tifNameCaption);
        QFile claim(path);
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!QFileInfo::exists(path))
            return QString();
    }
}

bool TClientCapture::RunProcessAndWait(const QString &program, const QStringList &arguments, int timeoutMs,
                                       const QProcessEnvironment &environment)
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(qMin(timeoutMs, 30000)))
        return false;
    // Past the limit the process is killed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TClientCapture::TPclParts TClientCapture::ConvertPclToPdf(const QString &pclFile, const QString &workFolder)
{
    TPclParts parts;
    QFile in(pclFile);
    if (!in.open(QIODevice::ReadOnly))
        return parts;
    const QByteArray data = in.readAll();
    in.close();

    // Tag lines are taken from anywhere; the PCL data starts behind the tag lines that lead the
    // file, counted in bytes with their own line ends.
    QStringList tags;
    qsizetype offset = 0;
    bool leading = true;
    for (qsizetype pos = 0; pos < data.size();) {
        qsizetype end = data.indexOf('\n', pos);
        const qsizetype next = end < 0 ? data.size() : end + 1;
        QByteArray line = data.mid(pos, (end < 0 ? data.size() : end) - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        const bool isTag = line.startsWith("@@");
        if (isTag)
            tags << QString::fromLocal8Bit(line);
        if (leading && isTag)
            offset = next;
        else
            leading = false;
        pos = next;
    }
    const TTobitTagsConverting converter(tags);
    parts.tagsFile = newWorkFile(workFolder, QStringLiteral("pcltags"), QStringLiteral(".txt"));
    parts.pclRest = newWorkFile(workFolder, QStringLiteral("pcldata"), QStringLiteral(".pcl"));
    QFile tagsOut(parts.tagsFile);
    if (tagsOut.open(QIODevice::WriteOnly | QIODevice::Truncate))
        tagsOut.write(converter.ourTagsData().join(QStringLiteral("\r\n")).toUtf8());
    tagsOut.close();
    QFile rest(parts.pclRest);
    if (rest.open(QIODevice::WriteOnly | QIODevice::Truncate))
        rest.write(data.mid(offset));
    rest.close();

    const QString program = PclConverter();
    if (program.isEmpty())
        return parts;
    const QString pdf = newWorkFile(workFolder, QStringLiteral("pcldata"), QStringLiteral(".pdf"));
    // Its temporary files go into a private folder of the work folder, as every Ghostscript's do.
    const TGhostscriptConfinement confinement(workFolder);
    if (confinement.IsValid() &&
        RunProcessAndWait(program,
                          {QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                           QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOutputFile=") + pdf, parts.pclRest},
                          ProcessTimeoutMs, confinement.Environment()) &&
        QFileInfo(pdf).size() > 0)
        parts.pdfFile = pdf;
    else
        QFile::remove(pdf);
    return parts;
}

int TClientCapture::printFileToFaxPrinter(const QString &file, const TConversion &conversion, quint64 *printJob)
{
    // Only a mass-fax job names the folder of its faxes: its documents are the records of a run.
    const int rc = m_printer ? m_printer->PrintFile(file, printJob, !conversion.scanRecord.IsNull(),
                                                    !conversion.folder.isEmpty(), conversion.keepLeft)
                             : 0;
    if (rc != -1155)
        return rc;
    if (conversion.scanJob) {
        WriteScanEngineLog(QStringLiteral("PrintFile error: %1").arg(GetLanguageText(300)), sllError);
        return rc;
    }
    message(GetLanguageText(300), 113, false, conversion.showMessages, false, "");
    return -1;
}

TJobTask<QString> TClientCapture::convertOne(QString file, TConversionPtr conversion)
{
    quint64 printJob = 0;
    const int rc = printFileToFaxPrinter(file, *conversion, &printJob);
    if (rc <= 0)
        co_return QString();
    // The pages of this print come back with its number; nobody else takes them.
    const TJobEvent<TCapturedJobPtr> pages;
    m_waiting.emplace(printJob, pages);
    pages.SetAfter(WaitLimitMs, nullptr);
    const TCapturedJobPtr job = co_await pages;
    m_waiting.erase(printJob);
    if (job && job->PastDrawingLimit)
        message(FormatText(GetLanguageText(PastDrawingLimitText),
                           {QFileInfo(file).fileName(), QString::number(TDrawingLimits::MaxPages())}),
                218, true, conversion->showMessages, conversion->scanJob, "ConvertFile error: %1");
    if (!job) {
        conversion->cutOff = TJobQueue::Instance().Cancelled();
        if (!conversion->cutOff)
            qCWarning(lcConvert) << "no pages of" << file << "came back in time";
        co_return QString();
    }
    // A document nobody else holds: until its faxes are handled, its pages stay for the next start.
    job->SetKept(conversion->keepLeft);
    bool handled = true;
    try {
        handled = co_await handleJob(conversion, job);
    } catch (const std::exception &e) {
        qCWarning(lcConvert) << "captured job" << job->Caption << "failed:" << e.what();
    }
    job->SetKept(conversion->keepLeft && !handled);
    // Cut off, it is no fax yet: the next start makes it.
    if (conversion->keepLeft && !handled)
        co_return QString();
    co_return conversion->convertedFile;
}

QObject *TClientCapture::requestingForm(TFaxClientController &controller) const
{
    // A form marks itself right before it asks, with no event in between; one whose print is
    // already under way is not asking again.
    if (!m_forms)
        return nullptr;
    TFaxFormCollection &collection = controller.FormCollection();
    for (int i = collection.FaxFormsCount() - 1; i >= 0; --i) {
        QObject *form = collection.FaxFormItem(i);
        ICaptureForms::TFormState s;
        if (m_forms->State(form, s) && (s.printedFromDragDrop || s.printedAsAttachment) && !s.faxWasSent &&
            !m_requesters.contains(form))
            return form;
    }
    return nullptr;
}

TJobTask<QString> TClientCapture::ConvertFile(TFaxClientController &controller, QString fileName, bool showMessages,
                                              bool tiffOnly, QString folder)
{
    m_controller = &controller;
    auto conversion = std::make_shared<TConversion>();
    conversion->tiffOnly = tiffOnly;
    conversion->showMessages = showMessages;
    conversion->folder = folder;
    // Whose print this is is known now, before anything waits.
    conversion->requester = requestingForm(controller);
    conversion->keepLeft = !tiffOnly && !conversion->requester;
    struct Requesting
    {
        QList<QPointer<QObject>> &requesters;
        QPointer<QObject> form;
        Requesting(QList<QPointer<QObject>> &list, QObject *f) : requesters(list), form(f)
        {
            if (form)
                requesters.append(form);
        }
        ~Requesting()
        {
            if (form)
                requesters.removeOne(form);
            requesters.removeAll(nullptr);
        }
    } requesting(m_requesters, conversion->requester);
    const QString result = co_await convertFile(controller, fileName, conversion);
    controller.SetConvertedFile(result);
    co_return result;
}

TJobTask<QString> TClientCapture::convertFile(TFaxClientController &controller, QString fileName,
                                              TConversionPtr conversion)
{
    if (!m_printer || m_printer->PrinterType() == pkUnknown) {
        message(GetLanguageText(242), 218, true, conversion->showMessages, conversion->scanJob,
                "ConvertFile error: %1");
        co_return QString();
    }
    QString file = fileName;
    TPclParts pcl;
    if (QFileInfo(fileName).suffix().compare(QLatin1String("pcl"), Qt::CaseInsensitive) == 0) {
        const QString work = controller.TempFolder().isEmpty() ? GetWorkTempFolder() : controller.TempFolder();
        co_await TOffGuiThread([&] { pcl = ConvertPclToPdf(fileName, work); });
        file = pcl.pdfFile;
    }
    struct RemoveTemporaries
    {
        TPclParts &parts;
        ~RemoveTemporaries()
        {
            for (const QString &temp : {parts.tagsFile, parts.pdfFile, parts.pclRest})
                if (!temp.isEmpty())
                    QFile::remove(temp);
        }
    } removeTemporaries{pcl};

    QString result;
    if (!file.isEmpty() && QFileInfo(file).isFile())
        result = co_await convertOne(file, conversion);
    if (!pcl.tagsFile.isEmpty() && QFileInfo(pcl.tagsFile).isFile()) {
        // The tags are a print of their own for the same caller.
        auto tagsConversion = std::make_shared<TConversion>(*conversion);
        tagsConversion->scanRecord = TSendRecord();
        tagsConversion->convertedFile.clear();
        const QString tags = co_await convertOne(pcl.tagsFile, tagsConversion);
        // A caller that wants the TIFF alone gets the document's; the tags' own is not needed.
        if (conversion->tiffOnly && !tags.isEmpty() && tags != result)
            QFile::remove(tags);
    }
    co_return result;
}

TJobTask<TFaxSendOutcome> TClientCapture::SendFaxDocument(TFaxClientController &controller, QString fileName,
                                                          QString *failure)
{
    // The file and its faxes are one unit of work: a client that ended during the job finds the
    // file again, and its record says which of its faxes the mail server had already taken.
    TSendRecord::RemoveFinishedScanRecords();
    const TSendRecord record = TSendRecord::ForScanFile(fileName);
    if (record.FromEarlierRun() && record.AllSent()) {
        WriteScanEngineLog(FormatText(GetLanguageText(ScanFileSentBeforeText), {fileName}), sllInfo);
        co_return TFaxSendOutcome::Sent;
    }
    // The end of a fax of it had gone to the server, whose answer was not recorded: nobody is
    // there to decide, so the file is not sent again on its own but goes to the error folder.
    if (const QList<TSendRecord::TDoubt> doubts = record.InDoubt(); record.FromEarlierRun() && !doubts.isEmpty()) {
        WriteScanEngineLog(InDoubtNotice::ScanLogLine(doubts.first().since, fileName), sllError);
        const QString why = FormatText(GetLanguageText(InDoubtNotice::kMayHaveBeenSent),
                                       {InDoubtNotice::Moment(doubts.first().since)}) +
                            u' ' + GetLanguageText(InDoubtNotice::kHowToCheck);
        tellScanFileSetAside(fileName, why);
        if (failure)
            *failure = why;
        co_return TFaxSendOutcome::InDoubt;
    }
    record.MarkTaken();
    m_controller = &controller;
    auto conversion = std::make_shared<TConversion>();
    conversion->scanJob = true;
    conversion->showMessages = false;
    conversion->scanRecord = record;
    const QString tiff = co_await convertFile(controller, fileName, conversion);
    // Cut off by the end of the program, the file waits for the next start (its record says what
    // went out); a send that failed on its own fails the file.
    if (conversion->cutOff || (TJobQueue::Instance().Cancelled() && conversion->sendFaxResult != TFaxSendOutcome::Sent))
        co_return TFaxSendOutcome::CutOff;
    const TFaxSendOutcome result = tiff.isEmpty() ? TFaxSendOutcome::Failed : conversion->sendFaxResult;
    const QString why = tiff.isEmpty() && conversion->failure.isEmpty() ? GetLanguageText(ScanFileWithoutPagesText)
                                                                        : conversion->failure;
    if (result != TFaxSendOutcome::Sent && result != TFaxSendOutcome::OpenedForEditing && !why.isEmpty()) {
        tellScanFileSetAside(fileName, why);
        if (failure)
            *failure = why;
    }
    co_return result;
}

TJobTask<void> TClientCapture::scanJob(QString fileName, TJobDone done)
{
    TFaxSendOutcome result = TFaxSendOutcome::Failed;
    QString failure;
    TFaxClientController *c = controller();
    try {
        if (c)
            result = co_await SendFaxDocument(*c, fileName, &failure);
    } catch (const std::exception &e) {
        WriteScanEngineLog(QStringLiteral("SendFaxDocument error: %1").arg(QString::fromUtf8(e.what())), sllError);
        result = TFaxSendOutcome::Failed;
    }
    done(result, failure);
}

void TClientCapture::SendFaxDocument(const QString &fileName, TJobDone done)
{
    if (!controller()) {
        done(TFaxSendOutcome::Failed, QString());
        return;
    }
    // Told once, also when the job is dropped unstarted: its code never runs then, and the frame
    // that goes holds the last reference.
    const auto tell = std::make_shared<TDoneOnce>(std::move(done));
    TJobQueue::Instance().Enqueue(
        QStringLiteral("scan file ") + QFileInfo(fileName).fileName(),
        scanJob(fileName, [tell](TFaxSendOutcome result, const QString &failure) { (*tell)(result, failure); }));
}

void TClientCapture::PrinterConvertedReady(const TCapturedJobPtr &job)
{
    if (!job)
        return;
    // Only the conversion that printed it takes it.
    if (job->PrintJob != 0) {
        const auto it = m_waiting.find(job->PrintJob);
        if (it != m_waiting.end()) {
            const TJobEvent<TCapturedJobPtr> pages = it->second;
            m_waiting.erase(it);
            pages.Set(job);
            return;
        }
    }
    if (job->Folder().isEmpty() && job->IsEmpty())
        return;
    // A print of its own: until it has been handled, its pages stay for the next start. Where it
    // goes is decided by the forms as they were when it arrived, not when its turn comes.
    job->SetKept(true);
    TJobQueue::Instance().Enqueue(QStringLiteral("printed job ") + job->Caption,
                                  handleOtherProgramsPrint(job, m_requesters));
}

TJobTask<bool> TClientCapture::TakePrintedJob(QString tiffName, QString tagsName)
{
    const quint64 printJob = m_printer ? m_printer->ReservePrintJob() : 0;
    if (printJob == 0)
        co_return false;
    // Announced at once, as this caller's: the caller's job handles it.
    const TJobEvent<TCapturedJobPtr> pages;
    m_waiting.emplace(printJob, pages);
    const bool taken = m_printer->SendTiffAndTagsToPrinterObject(tiffName, tagsName, printJob);
    m_waiting.erase(printJob);
    if (!taken || !pages.IsSet())
        co_return false;
    TCapturedJobPtr job = co_await pages;
    if (!job || (job->Folder().isEmpty() && job->IsEmpty()))
        co_return true;
    job->SetKept(true);
    co_await handleOtherProgramsPrint(job, m_requesters);
    co_return true;
}

TJobTask<void> TClientCapture::handleOtherProgramsPrint(TCapturedJobPtr job, QList<QPointer<QObject>> waitingAtArrival)
{
    bool handled = false;
    try {
        handled = co_await handleJob(nullptr, job, std::move(waitingAtArrival));
    } catch (const std::exception &e) {
        // Handled as far as it went; the job is not taken again.
        qCWarning(lcConvert) << "captured job" << job->Caption << "failed:" << e.what();
        handled = true;
    }
    job->SetKept(!handled);
}

void TClientCapture::keepFolderWithForm(QObject *form, const std::shared_ptr<TJobWorkFolder> &folder)
{
    if (form)
        QObject::connect(form, &QObject::destroyed, [folder] {});
}

TJobTask<void> TClientCapture::signInQuietly()
{
    TErrorObject quiet;
    if (TFaxClientController *c = controller(); c && !c->IsConnectionReady())
        c->EnsureTransportLayer(quiet);
    co_return;
}

bool TClientCapture::handOnKeptPrints()
{
    TCommonTIFFPrinterConverter *converter = m_printer ? m_printer->Converter() : nullptr;
    if (!converter || TJobQueue::Instance().Cancelled())
        return true;
    if (converter->IsPrinting())
        return false;
    qCInfo(lcConvert) << "the connection is back: kept prints are taken again";
    // Jobs this process still holds are skipped, and a fax a job's record names as sent is not
    // sent again; prints on their way are left to their announcement.
    converter->TakeOverLeftJobs(TCommonTIFFPrinterConverter::StalePartMs, true,
                                TCommonTIFFPrinterConverter::UnannouncedMs);
    return true;
}

struct TClientCapture::TJobRun
{
    // The wait window of a fax that goes out at once, while this job shows it.
    struct TWaitShown
    {
        TClientCapture &capture;
        TFaxClientController *controller = nullptr;
        ~TWaitShown()
        {
            if (controller)
                capture.closeWait(*controller);
        }
    };

    TJobRun(TClientCapture &capture, TConversionPtr jobConversion, TCapturedJobPtr capturedJob,
            QList<QPointer<QObject>> waiting, TFaxClientController *c, const QString &workFolder)
        : conversion(std::move(jobConversion)), job(std::move(capturedJob)), waitingAtArrival(std::move(waiting)),
          controller(c), collection(c ? &c->FormCollection() : nullptr), work(workFolder),
          folder(std::make_shared<TJobWorkFolder>(workFolder)), jobRecord(TSendRecord::ForJobFolder(job->Folder())),
          scanRecord(conversion ? conversion->scanRecord : TSendRecord()), waitShown{capture}
    {
        processor.ReadTXTFiles(job->Texts, false);
        processor.ParseFaxFields();
        faxes = processor.FaxFields.size();
    }

    bool TiffOnly() const { return conversion && conversion->tiffOnly; }
    // A document printed by another program during a scan job is no part of it.
    bool ScanJob() const { return conversion && conversion->scanJob; }
    const QString &Caption() const { return job->Caption; }

    qint32 FaxOfPage(qsizetype page) const
    {
        const auto &association = processor.PageToFaxAssociation;
        if (association.isEmpty())
            return 0;
        return page < association.size() ? association.at(page) : association.last();
    }
    bool Ignored(qsizetype page) const { return page < processor.IgnoredPage.size() && processor.IgnoredPage.at(page); }
    TPageList PagesOf(qint32 fax) const
    {
        TPageList pages;
        for (qsizetype q = 0; q < job->Pages.size(); ++q)
            if (FaxOfPage(q) == fax && !Ignored(q))
                pages.Append(job->Pages, q);
        return pages;
    }
    void RemovePagesOf(qint32 fax) const
    {
        for (qsizetype q = 0; q < job->Pages.size(); ++q)
            if (FaxOfPage(q) == fax) {
                job->Pages.Remove(q);
                if (q < job->Texts.size())
                    QFile::remove(job->Texts.at(q));
            }
    }

    const TConversionPtr conversion;
    const TCapturedJobPtr job;
    const QList<QPointer<QObject>> waitingAtArrival;
    TFaxClientController *const controller;
    TFaxFormCollection *const collection;
    const QString work;
    // What this job writes lives in a folder of its own, which goes when the job ends, unless a
    // form took its pages.
    const std::shared_ptr<TJobWorkFolder> folder;
    TFaxFieldProcessor processor;
    qsizetype faxes = 0;
    // Faxes the mail server took before a crash are not sent again (nor offered again).
    const TSendRecord jobRecord;
    const TSendRecord scanRecord;
    TWaitShown waitShown;
};

struct TClientCapture::TFaxRun
{
    qint32 index = 0;
    TFaxFields fields;
    TCapturedFaxRoute::TFacts facts;
    // Its end had gone to the server when the program ended: shown to the user, not sent.
    TSendRecord::TDoubt doubt;
    QString tiff;
    // The form that printed it, as seen once the fax was written; gone once that form is.
    QPointer<QObject> form;
    bool formsSeen = false;
    QObject *lastUnsent = nullptr; // the newest open form that may take the pages
};

TJobTask<bool> TClientCapture::handleJob(TConversionPtr conversion, TCapturedJobPtr job,
                                         QList<QPointer<QObject>> waitingAtArrival)
{
    TFaxClientController *c = controller();
    const QString work = withSlash(c && !c->TempFolder().isEmpty() ? c->TempFolder() : GetWorkTempFolder());
    if (work.isEmpty())
        co_return noWorkFolder(conversion.get(), job->Caption);
    TJobRun run(*this, std::move(conversion), std::move(job), std::move(waitingAtArrival), c, work);
    for (qint32 j = 0; j < run.faxes; ++j)
        if (const std::optional<bool> end = co_await handleFax(run, j))
            co_return *end;
    co_return true;
}

bool TClientCapture::noWorkFolder(const TConversion *conversion, const QString &caption)
{
    // Faxes are written into the user's own work folder or nowhere (never beside whatever folder
    // the program runs in). A job from another program has no other copy: it waits.
    const bool scanJob = conversion && conversion->scanJob;
    QString why;
    if (!UserFolders::UserTempFolder(&why).isEmpty())
        UserFolders::EnsurePrivateFolder(GetSystemTempWorkFolder(), &why);
    const QString kept = m_printer && m_printer->Converter() ? m_printer->Converter()->SpoolFolder() : QString();
    qCWarning(lcConvert) << "captured job" << caption << "not handled, no work folder:" << why;
    message(FormatText(GetLanguageText(WorkFolderRefusedText), {why, kept}), 218, true, !scanJob, scanJob,
            "ConvertFile error: %1");
    return conversion != nullptr;
}

TJobTask<std::optional<bool>> TClientCapture::handleFax(TJobRun &run, qint32 index)
{
    TFaxRun fax = faxFacts(run, index);
    TCapturedFaxRoute::TRoute route = TCapturedFaxRoute::Decide(fax.facts);
    if (route == TCapturedFaxRoute::AlreadySent || route == TCapturedFaxRoute::KeptBefore) {
        passHandledBefore(run, index, route);
        co_return std::nullopt;
    }
    if (route == TCapturedFaxRoute::CutOff)
        co_return cutOff(run.conversion.get());

    co_await writeFax(run, fax);
    route = TCapturedFaxRoute::Decide(fax.facts);
    if (route == TCapturedFaxRoute::CutOff)
        co_return cutOff(run.conversion.get());
    if (route == TCapturedFaxRoute::NotWritten || route == TCapturedFaxRoute::ToCaller)
        co_return std::nullopt;
    if (const QString refused = refusedFilesText(fax.fields); !refused.isEmpty())
        message(refused, 218, true, !run.ScanJob(), run.ScanJob(), "%1");

    // The fax was written meanwhile: the forms are looked at now.
    lookAtForms(run, fax);
    route = TCapturedFaxRoute::Decide(fax.facts);
    if (route != TCapturedFaxRoute::JoinDroppedOnForm && TCapturedFaxRoute::TakesAttachmentPrint(fax.facts))
        m_forms->ClearPrintFlags(fax.form, false, true);
    route = co_await settleRoute(run, fax, route);
    co_return co_await carryOut(run, fax, route);
}

TClientCapture::TFaxRun TClientCapture::faxFacts(const TJobRun &run, qint32 index) const
{
    TFaxRun fax;
    fax.index = index;
    fax.fields = run.processor.FaxFields.at(index);
    TCapturedFaxRoute::TFacts &facts = fax.facts;
    facts.inDoubt = run.jobRecord.IsInDoubt(index, &fax.doubt);
    facts.sentBefore = run.jobRecord.WasSent(index) || run.scanRecord.WasSent(index);
    facts.keptBefore = run.jobRecord.WasKept(index);
    facts.ending = TJobQueue::Instance().Cancelled();
    facts.toCallerOnly = run.TiffOnly() || !m_forms || !run.controller;
    facts.scanJob = run.ScanJob();
    facts.callersPrint = run.conversion != nullptr;
    facts.faxesInJob = int(run.faxes);
    facts.ownNumber = !fax.fields.Faxnumbers.trimmed().isEmpty();
    facts.sendNow = fax.fields.SendFaxEmmidiatelly;
    facts.newFaxOption = GetNewFaxOption();
    return fax;
}

void TClientCapture::passHandledBefore(TJobRun &run, qint32 index, TCapturedFaxRoute::TRoute route)
{
    const bool sent = route == TCapturedFaxRoute::AlreadySent;
    qCInfo(lcConvert) << "fax" << index + 1 << "of" << run.Caption() << (sent ? "was sent" : "was kept for the user")
                      << "before the client ended";
    run.RemovePagesOf(index);
    if (run.conversion && sent)
        run.conversion->sendFaxResult = TFaxSendOutcome::Sent;
}

TJobTask<void> TClientCapture::writeFax(TJobRun &run, TFaxRun &fax)
{
    TPageList pages = run.PagesOf(fax.index);
    // Claimed before anything else may run: this fax's file is its own from here on.
    const QString target = run.TiffOnly()
                               ? (run.conversion->folder.isEmpty() ? run.work : withSlash(run.conversion->folder))
                               : run.folder->Path();
    fax.tiff = pages.isEmpty() || target.isEmpty() ? QString() : ClaimConvertedTiff(target, run.Caption());
    if (!pages.isEmpty() && fax.tiff.isEmpty())
        qCWarning(lcConvert) << "fax" << fax.index + 1 << "of" << run.Caption() << "not written: no file in" << target;
    if (fax.fields.SendFaxEmmidiatelly && !run.waitShown.controller && run.controller &&
        run.collection->FaxFormsCount() == 0) {
        run.waitShown.controller = run.controller;
        showWait(*run.controller);
    }
    const int yResolution =
        faxQuality(run, fax.fields) == 1 ? TTIFFConversion::FaxResYFine : TTIFFConversion::FaxResYNormal;
    addWatermarks(fax.fields, pages);
    fax.facts.written =
        !fax.tiff.isEmpty() && co_await writeFaxTiff(pages, fax.tiff, yResolution, fax.index, run.Caption());
    run.RemovePagesOf(fax.index);
    // The end of the program may have stopped the writing.
    fax.facts.ending = TJobQueue::Instance().Cancelled();
    if (*fax.facts.written && run.conversion)
        run.conversion->convertedFile = fax.tiff;
    if (*fax.facts.written && run.controller)
        run.controller->SetConvertedFile(fax.tiff);
}

int TClientCapture::faxQuality(const TJobRun &run, const TFaxFields &fields) const
{
    if (fields.SendQuality >= 0)
        return fields.SendQuality;
    ICaptureForms::TFormState state;
    if (run.collection && requesterOf(run.conversion.get(), state))
        return state.printQuality;
    return GetSendQualitaet();
}

void TClientCapture::lookAtForms(const TJobRun &run, TFaxRun &fax) const
{
    const TPrintingForm printing = printingForm(run.collection, run.conversion.get(), run.waitingAtArrival);
    // The printing form is the one the fax's route was first decided with, in the state it had
    // then; one sent, sending or closed since takes no part any more.
    if (!fax.formsSeen) {
        fax.form = printing.form;
        fax.facts.printingState = printing.state;
        fax.formsSeen = true;
    } else if (fax.form != printing.form) {
        fax.form = nullptr;
    }
    fax.facts.printingForm = fax.form != nullptr;
    fax.facts.openForms = printing.openForms;
    fax.lastUnsent = printing.lastUnsent;
}

TJobTask<TCapturedFaxRoute::TRoute> TClientCapture::settleRoute(TJobRun &run, TFaxRun &fax,
                                                                TCapturedFaxRoute::TRoute route)
{
    TCapturedFaxRoute::TFacts &facts = fax.facts;
    while (route == TCapturedFaxRoute::CheckConnection || route == TCapturedFaxRoute::AskUser) {
        if (route == TCapturedFaxRoute::CheckConnection) {
            facts.connected = connectionFor(*run.controller, run.conversion.get(), fax.fields, run.Caption());
        } else {
            facts.askedWithOpenForms = TCapturedFaxRoute::AskWithOpenForms(facts);
            // The question waits for the user; the jobs behind this one go on meanwhile.
            facts.answer = co_await m_forms->AskTarget(facts.askedWithOpenForms);
            facts.ending = TJobQueue::Instance().Cancelled();
            // The question waited for the user: the forms are looked at again.
            lookAtForms(run, fax);
        }
        route = TCapturedFaxRoute::Decide(facts);
    }
    co_return route;
}

TJobTask<std::optional<bool>> TClientCapture::carryOut(TJobRun &run, TFaxRun &fax, TCapturedFaxRoute::TRoute route)
{
    switch (route) {
    case TCapturedFaxRoute::JoinDroppedOnForm:
        joinForm(fax.form, fax.tiff, run.folder, fax.fields);
        if (fax.form)
            m_forms->ClearPrintFlags(fax.form, true, true);
        co_return true;
    case TCapturedFaxRoute::CutOff:
        co_return cutOff(run.conversion.get());
    case TCapturedFaxRoute::KeepForConnection:
        co_return false;
    case TCapturedFaxRoute::NoConnection:
    case TCapturedFaxRoute::Declined:
        co_return true;
    case TCapturedFaxRoute::JoinPrintingForm:
        joinForm(fax.form, fax.tiff, run.folder, fax.fields);
        break;
    case TCapturedFaxRoute::JoinOpenForm:
        joinForm(fax.lastUnsent, fax.tiff, run.folder, fax.fields);
        break;
    case TCapturedFaxRoute::OfferInDoubt:
        // The fax is the kept fax's now: a later run of this job (the program ended before the job
        // did) leaves it alone.
        if (offerInDoubt(*run.controller, fax.fields, fax.tiff, run.folder, fax.doubt))
            run.jobRecord.MarkKept(fax.index, int(run.faxes));
        break;
    case TCapturedFaxRoute::SendAtOnce:
    case TCapturedFaxRoute::NewForm: {
        const TNewFormEnd end =
            co_await sendFromNewForm(*run.controller, run.conversion, fax.fields, fax.tiff, run.folder,
                                     sendHooks(run.jobRecord, run.scanRecord, fax.index, run.faxes));
        if (end == TNewFormEnd::Kept)
            run.jobRecord.MarkKept(fax.index, int(run.faxes));
        // Its send cut off, the fax waits with the job for the next start.
        if (end == TNewFormEnd::CutOff)
            co_return cutOff(run.conversion.get());
        break;
    }
    default:
        break;
    }
    co_return std::nullopt;
}

bool TClientCapture::cutOff(TConversion *conversion)
{
    if (conversion)
        conversion->cutOff = true;
    return false;
}

void TClientCapture::joinForm(const QPointer<QObject> &form, const QString &tiff,
                              const std::shared_ptr<TJobWorkFolder> &folder, const TFaxFields &fields)
{
    if (!form)
        return;
    m_forms->Attach(form, tiff);
    keepFolderWithForm(form, folder);
    m_forms->AddFaxFields(form, fields, true);
    if (form)
        m_forms->BringToFront(form);
}

TMailSendHooks TClientCapture::sendHooks(const TSendRecord &jobRecord, const TSendRecord &scanRecord, int fax,
                                         qsizetype faxes)
{
    TMailSendHooks hooks;
    hooks.endGoing = [jobRecord, scanRecord, fax, faxes](const QString &messageId) {
        // Both records that stand for the fax, or the mail does not end.
        return (scanRecord.IsNull() || scanRecord.MarkInDoubt(fax, int(faxes), messageId)) &&
               (jobRecord.IsNull() || jobRecord.MarkInDoubt(fax, int(faxes), messageId));
    };
    hooks.accepted = [jobRecord, scanRecord, fax, faxes] {
        // The record that stands for a scan file first: it decides what its next start sends.
        scanRecord.MarkSent(fax, int(faxes));
        jobRecord.MarkSent(fax, int(faxes));
    };
    return hooks;
}

bool TClientCapture::connectionFor(TFaxClientController &c, TConversion *conversion, const TFaxFields &fields,
                                   const QString &caption)
{
    // Without a connection the pages cannot become a fax now. A print of another program has
    // no other copy: it is kept and goes once the connection is back (or at the next start).
    // One that goes at once is sent without the user: the server must be there now, whatever an
    // earlier sign-in found.
    const bool scanJob = conversion && conversion->scanJob;
    TErrorObject error;
    const bool confirm = !conversion && fields.SendFaxEmmidiatelly;
    const bool connected =
        (confirm ? c.ConfirmConnection(error) : c.EnsureTransportLayer(error)) && c.IsConnectionReady();
    if (!connected && !conversion)
        m_keptPrints->PrintKept();
    if (!connected && !error.FErrorMessage.isEmpty()) {
        if (scanJob && conversion)
            conversion->failure = scanFaxFailure(fields, error.FErrorMessage);
        else if (!conversion)
            message(error.FErrorMessage + QStringLiteral("\n\n") +
                        FormatText(GetLanguageText(fields.SendFaxEmmidiatelly ? KeptForConnectionText : KeptToOpenText),
                                   {caption}),
                    218, true, true, false, "%1");
        else
            message(error.FErrorMessage, 218, true, true, false, "%1");
    }
    if (connected)
        c.SetTiffSupport(true);
    return connected;
}

TClientCapture::TPrintingForm TClientCapture::printingForm(TFaxFormCollection *collection,
                                                           const TConversion *conversion,
                                                           const QList<QPointer<QObject>> &waitingAtArrival) const
{
    TPrintingForm printing;
    if (!m_forms || !collection)
        return printing;
    printing.form = requesterOf(conversion, printing.state);
    ICaptureForms::TFormState s;
    for (int i = 0; i < collection->FaxFormsCount(); ++i) {
        QObject *form = collection->FaxFormItem(i);
        if (!m_forms->State(form, s))
            continue;
        const TCapturedFaxRoute::TOpenForm open{s, m_requesters.contains(form) || waitingAtArrival.contains(form),
                                                m_jobForms.contains(form)};
        printing.openForms << open;
        if (TCapturedFaxRoute::MayJoin(open))
            printing.lastUnsent = form;
    }
    return printing;
}

QObject *TClientCapture::requesterOf(const TConversion *conversion, ICaptureForms::TFormState &state) const
{
    // Known by the conversion it asked for.
    ICaptureForms::TFormState s;
    if (!m_forms || !conversion || !conversion->requester || !m_forms->State(conversion->requester, s) ||
        s.faxWasSent || s.sending)
        return nullptr;
    state = s;
    return conversion->requester;
}

QString TClientCapture::refusedFilesText(const TFaxFields &fields)
{
    QStringList lines;
    for (const TRefusedFile &file : fields.RefusedFiles)
        lines << FormatText(GetLanguageText(AttachmentRefusedText), {file.Path, file.Reason});
    return lines.join(u'\n');
}

void TClientCapture::addWatermarks(const TFaxFields &fields, const TPageList &pages)
{
    for (const TWatermarkField &watermark : fields.WatermarkFields) {
        if (watermark.WatermarkFilename.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
            continue;
        for (qsizetype p = 0; p < pages.size(); ++p)
            if (watermark.WatermarkPages.isEmpty() || watermark.WatermarkPages.contains(QString::number(p + 1)))
                TTIFFConversion::AddWaterMark(pages.File(p), watermark.WatermarkFilename);
    }
}

TJobTask<bool> TClientCapture::writeFaxTiff(TPageList pages, QString tiff, int yResolution, int fax, QString caption)
{
    try {
        const int dithering = GetPDFCreatorPrinterDitherings();
        if (co_await TOffGuiThread([&] {
                TTIFFConversion::ConvertFaxBMPToTIFF(pages, tiff, dithering, yResolution, TTIFFConversion::FaxResX);
            }))
            co_return true;
        // The program quits: nothing was written.
    } catch (const std::exception &e) {
        // This fax is lost; the other faxes of the job still go their way.
        qCWarning(lcConvert) << "fax" << fax + 1 << "of" << caption << "not written:" << e.what();
    }
    QFile::remove(tiff);
    co_return false;
}

bool TClientCapture::keptByForm(const QPointer<QObject> &form) const
{
    ICaptureForms::TFormState state;
    return form && m_forms->State(form, state) && state.kept;
}

bool TClientCapture::offerInDoubt(TFaxClientController &controller, TFaxFields fields, const QString &tiff,
                                  const std::shared_ptr<TJobWorkFolder> &folder, const TSendRecord::TDoubt &doubt)
{
    qCWarning(lcConvert).noquote() << "a fax may have been sent at" << doubt.since.toString(Qt::ISODate)
                                   << "before the program ended: shown, not sent again";
    const QPointer<QObject> created = m_forms->NewForm(controller, true);
    if (!created)
        return false;
    m_forms->Attach(created, tiff);
    keepFolderWithForm(created, folder);
    // Only the user sends it again.
    fields.SendFaxEmmidiatelly = false;
    m_forms->AddFaxFields(created, fields, true);
    if (!created)
        return false;
    m_forms->OfferInDoubt(created, doubt.since, doubt.messageId);
    if (created)
        m_forms->BringToFront(created);
    if (controller.Services().Dialogs && !TJobQueue::Instance().Cancelled())
        controller.Services().Dialogs->ShowNoticeOver(created, InDoubtNotice::Text(doubt.since),
                                                      InDoubtNotice::Caption(), TClientMessageIcon::Warning);
    return keptByForm(created);
}

TJobTask<TClientCapture::TNewFormEnd>
TClientCapture::sendFromNewForm(TFaxClientController &controller, TConversionPtr conversion, TFaxFields fields,
                                QString tiff, std::shared_ptr<TJobWorkFolder> folder, TMailSendHooks hooks)
{
    TFaxClientController *c = &controller;
    const bool scanJob = conversion && conversion->scanJob;
    const QPointer<QObject> created = m_forms->NewForm(*c, !scanJob);
    if (!created)
        co_return TNewFormEnd::Handed;
    // Until this job is done with it, the form is its own: other jobs' pages do not join it.
    m_jobForms.append(created);
    struct Release
    {
        QList<QPointer<QObject>> &forms;
        QPointer<QObject> form;
        ~Release()
        {
            forms.removeOne(form);
            forms.removeAll(nullptr);
        }
    } release{m_jobForms, created};
    m_forms->Attach(created, tiff);
    keepFolderWithForm(created, folder);
    const bool complete = m_forms->AddFaxFields(created, fields, !scanJob) && fields.RefusedFiles.isEmpty();
    if (fields.SendFaxEmmidiatelly && complete) {
        // A scan file that did not go is kept by the scan folder; a print has only its form.
        // A scan file's refusal is told with the file and where it goes, by its job.
        QString failure;
        const TFaxSendOutcome sent =
            co_await m_forms->SendAndClose(created, !scanJob, std::move(hooks), scanJob ? &failure : nullptr);
        if (conversion)
            conversion->sendFaxResult = sent;
        if (conversion && !failure.isEmpty())
            conversion->failure = scanFaxFailure(fields, failure);
        // A fax that did not go stays with its form, pages and all.
        if (sent == TFaxSendOutcome::Sent)
            QFile::remove(tiff);
        if (sent == TFaxSendOutcome::CutOff)
            co_return TNewFormEnd::CutOff;
        co_return sent != TFaxSendOutcome::Sent && !scanJob && keptByForm(created) ? TNewFormEnd::Kept
                                                                                   : TNewFormEnd::Handed;
    }
    if (fields.SendFaxEmmidiatelly) {
        // A document it names is missing or refused: the fax is not sent as if it were complete.
        // (Refused ones were named to the user already.)
        const bool told = !fields.RefusedFiles.isEmpty();
        if (!told && scanJob)
            WriteScanEngineLog(GetLanguageText(AttachmentMissingText), sllError);
        else if (!told)
            message(GetLanguageText(AttachmentMissingText), 218, true, true, false, "%1");
    } else if (scanJob) {
        // The form has the pages now: the scan file is neither failed nor sent.
        WriteScanEngineLog(GetLanguageText(309), sllInfo);
        if (conversion)
            conversion->sendFaxResult = TFaxSendOutcome::OpenedForEditing;
    }
    if (created) {
        m_forms->Show(created);
        m_forms->BringToFront(created);
    }
    co_return TNewFormEnd::Handed;
}
