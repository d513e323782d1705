#include "client/capture/ClientCapture.h"

#include "client/core/FaxClientController.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/system/FileHelpers.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "documents/capture/CommonTIFFPrinterConverter.h"
#include "documents/capture/QuorvanePrinter.h"
#include "documents/capture/ScanEngineLog.h"
#include "documents/capture/ScanEngineThread.h"
#include "documents/imaging/TIFFConversion.h"
#include "documents/ordertext/FaxFieldProcessor.h"
#include "documents/ordertext/TobitTagsConverting.h"
#include "platform/system/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

#include <exception>
#include <memory>
#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lcConvert, "qv.convert")

QString withSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Waits in steps while events are served; false when the limit passed first or the program quits.
template <typename Done> bool waitServingEvents(Done done, int limitMs = TClientCapture::WaitLimitMs)
{
    const EventServingWait::TNestedWait nested;
    for (int waited = 0; !done(); waited += TClientCapture::WaitStepMs) {
        if (waited >= limitMs || EventServingWait::Cancelled())
            return false;
        QThread::msleep(TClientCapture::WaitStepMs);
        QCoreApplication::processEvents();
    }
    return true;
}

// Runs the work on a thread of its own while events are served (the pipe keeps answering); its
// exception comes back here.
template <typename Work> void runServingEvents(Work work)
{
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    const EventServingWait::TNestedWait nested;
    thread->start();
    while (!thread->wait(TClientCapture::WaitStepMs))
        QCoreApplication::processEvents();
    if (failure)
        std::rethrow_exception(failure);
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

} // namespace

TClientCapture::TClientCapture(std::shared_ptr<ICaptureForms> forms) : m_forms(std::move(forms)) {}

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

void TClientCapture::message(const QString &text, int caption, bool error, bool showMessages, const char *scanLogFormat)
{
    if (_scanEngineSendFax) {
        WriteScanEngineLog(QString::fromLatin1(scanLogFormat).arg(text), sllError);
        return;
    }
    TFaxClientController *c = controller();
    if (showMessages && c && c->Services().Dialogs)
        c->Services().Dialogs->ShowMessage(text, GetLanguageText(caption),
                                           error ? TClientMessageIcon::Error : TClientMessageIcon::Information);
}

QString TClientCapture::MakeConvertedTiffName(const QString &workFolder, const QString &tifNameCaption)
{
    QString name =
        tifNameCaption
            .mid(qMax(tifNameCaption.lastIndexOf(QLatin1Char('\\')), tifNameCaption.lastIndexOf(QLatin1Char('/'))) + 1)
            .left(80);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    name = (dot > 0 ? name.left(dot) : name) + QStringLiteral(".tif");
    name = MakeValidFileName(name, QStringLiteral("_"), 150);
    const QString path = withSlash(workFolder) + name;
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

QString TClientCapture::ClaimConvertedTiff(const QString &workFolder, const QString &tifNameCaption)
{
    // The name is the job's from its creation on: a job handled meanwhile finds it taken.
    for (;;) {
        const QString path = MakeConvertedTiffName(workFolder, tifNameCaption);
        QFile claim(path);
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!QFileInfo::exists(path))
            return QString();
    }
}

bool TClientCapture::RunProcessAndWait(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(qMin(timeoutMs, 30000)))
        return false;
    // Events are served meanwhile, as in a conversion wait; past the limit the process is killed.
    const bool finished = waitServingEvents([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!finished || process.state() != QProcess::NotRunning) {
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
    if (RunProcessAndWait(program, {QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                                    QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOutputFile=") + pdf,
                                    parts.pclRest}) &&
        QFileInfo(pdf).size() > 0)
        parts.pdfFile = pdf;
    else
        QFile::remove(pdf);
    return parts;
}

int TClientCapture::printFileToFaxPrinter(const QString &file, bool showMessages, quint64 *printJob, bool scanJob)
{
    const int rc = m_printer ? m_printer->PrintFile(file, printJob, scanJob) : 0;
    if (rc != -1155)
        return rc;
    if (_scanEngineSendFax) {
        WriteScanEngineLog(QStringLiteral("PrintFile error: %1").arg(GetLanguageText(300)), sllError);
        return rc;
    }
    message(GetLanguageText(300), 113, false, showMessages, "");
    return -1;
}

QString TClientCapture::convertOne(const QString &file, bool showMessages, bool isCOMFax, int *sendFaxResult,
                                   QObject *requester)
{
    // One conversion at a time: a request that comes in during another one's wait takes its turn.
    if (!waitServingEvents([this] { return m_current == nullptr; }))
        return QString();
    TConversion conversion;
    conversion.isCOMFax = isCOMFax;
    conversion.scanJob = _scanEngineSendFax;
    conversion.sendFaxResult = sendFaxResult;
    conversion.requester = requester;
    if (conversion.scanJob && sendFaxResult)
        conversion.scanRecord = m_scanRecord;
    m_current = &conversion;
    const int rc = printFileToFaxPrinter(file, showMessages, &conversion.printJob, !conversion.scanRecord.IsNull());
    if (rc > 0)
        waitServingEvents([&] { return conversion.done; });
    if (m_current == &conversion)
        m_current = nullptr;
    return conversion.convertedFile;
}

QString TClientCapture::ConvertFile(TFaxClientController &controller, const QString &fileName, bool showMessages)
{
    return convertFile(controller, fileName, showMessages, nullptr);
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

QString TClientCapture::convertFile(TFaxClientController &controller, const QString &fileName, bool showMessages,
                                    int *sendFaxResult)
{
    m_controller = &controller;
    // Whose print this is is known now, before any event runs.
    const QPointer<QObject> requester = requestingForm(controller);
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
    } requesting(m_requesters, requester);
    // The caller's wish for the TIFF alone belongs to this conversion; the controller's flag is
    // cleared so that later prints from other programs are routed again.
    const bool isCOMFax = controller.IsCOMFax();
    controller.SetCOMFax(false);
    controller.SetConvertedFile(QString());

    QString file = fileName;
    TPclParts pcl;
    if (QFileInfo(fileName).suffix().compare(QLatin1String("pcl"), Qt::CaseInsensitive) == 0) {
        pcl = ConvertPclToPdf(fileName,
                              controller.TempFolder().isEmpty() ? GetWorkTempFolder() : controller.TempFolder());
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

    if (!m_printer || m_printer->PrinterType() == pkUnknown) {
        message(GetLanguageText(242), 218, true, showMessages, "ConvertFile error: %1");
        return QString();
    }
    QString result;
    if (!file.isEmpty() && QFileInfo(file).isFile())
        result = convertOne(file, showMessages, isCOMFax, sendFaxResult, requester);
    if (!pcl.tagsFile.isEmpty() && QFileInfo(pcl.tagsFile).isFile()) {
        const QString tags = convertOne(pcl.tagsFile, showMessages, isCOMFax, nullptr, requester);
        // A caller that wants the TIFF alone gets the document's; the tags' own is not needed.
        if (isCOMFax && !tags.isEmpty() && tags != result)
            QFile::remove(tags);
    }
    controller.SetConvertedFile(result);
    return result;
}

int TClientCapture::SendFaxDocument(TFaxClientController &controller, const QString &fileName)
{
    // The file and its faxes are one unit of work: a client that ended during the job finds the
    // file again, and its record says which of its faxes the mail server had already taken.
    TSendRecord::RemoveFinishedScanRecords();
    TSendRecord record = TSendRecord::ForScanFile(fileName);
    if (record.FromEarlierRun() && record.AllSent()) {
        WriteScanEngineLog(FormatText(GetLanguageText(ScanFileSentBeforeText), {fileName}), sllInfo);
        return 0;
    }
    record.MarkTaken();
    _scanEngineSendFax = true;
    m_scanRecord = record;
    int sendFaxResult = -1;
    QString tiff;
    try {
        tiff = convertFile(controller, fileName, false, &sendFaxResult);
    } catch (...) {
        _scanEngineSendFax = false;
        m_scanRecord = TSendRecord();
        throw;
    }
    _scanEngineSendFax = false;
    m_scanRecord = TSendRecord();
    return tiff.isEmpty() ? -1 : sendFaxResult;
}

int TClientCapture::SendFaxDocument(const QString &fileName)
{
    TFaxClientController *c = controller();
    try {
        return c ? SendFaxDocument(*c, fileName) : -1;
    } catch (const std::exception &e) {
        WriteScanEngineLog(QStringLiteral("SendFaxDocument error: %1").arg(QString::fromUtf8(e.what())), sllError);
        return -1;
    }
}

void TClientCapture::PrinterConvertedReady(const TPageList &bmpList, const QStringList &txtList,
                                           const QString &tifNameCaption, quint64 printJob)
{
    // Only the print a conversion made answers it; a conversion that starts while this job shows a
    // dialog does not wait for it.
    TConversion *conversion = printJob != 0 && m_current && m_current->printJob == printJob ? m_current : nullptr;
    if (conversion)
        m_current = nullptr;
    const QString jobFolder = m_printer ? m_printer->CurrentJobFolder() : QString();
    try {
        handleJob(conversion, bmpList, txtList, tifNameCaption, jobFolder);
    } catch (const std::exception &e) {
        qCWarning(lcConvert) << "captured job" << tifNameCaption << "failed:" << e.what();
    }
    // Page and text files that no fax took are not needed any more.
    for (qsizetype page = 0; page < bmpList.size(); ++page)
        bmpList.Remove(page);
    for (const QString &file : txtList)
        QFile::remove(file);
    if (m_waitShown) {
        m_waitShown = false;
        if (TFaxClientController *c = controller(); c && c->Services().Dialogs)
            c->Services().Dialogs->CloseWait();
    }
    if (conversion)
        conversion->done = true;
}

void TClientCapture::handleJob(TConversion *conversion, const TPageList &bmpList, const QStringList &txtList,
                               const QString &caption, const QString &jobFolder)
{
    TFaxClientController *c = controller();
    const QString work = withSlash(c && !c->TempFolder().isEmpty() ? c->TempFolder() : GetWorkTempFolder());
    const bool isCOMFax = conversion && conversion->isCOMFax;
    // A document printed by another program during a scan job is no part of it.
    const bool scanJob = conversion && conversion->scanJob;

    if (work.isEmpty()) {
        // Faxes are written into the user's own work folder or nowhere (never beside whatever
        // folder the program runs in). A job from another program has no other copy: it waits.
        QString why;
        if (!UserFolders::UserTempFolder(&why).isEmpty())
            UserFolders::EnsurePrivateFolder(GetSystemTempWorkFolder(), &why);
        const QString kept = m_printer && m_printer->Converter() ? m_printer->Converter()->SpoolFolder() : QString();
        if (!conversion && m_printer)
            m_printer->KeepCurrentJob();
        qCWarning(lcConvert) << "captured job" << caption << "not handled, no work folder:" << why;
        message(FormatText(GetLanguageText(WorkFolderRefusedText), {why, kept}), 218, true, !scanJob,
                "ConvertFile error: %1");
        return;
    }

    TFaxFieldProcessor processor;
    processor.ReadTXTFiles(txtList, false);
    processor.ParseFaxFields();
    const qsizetype faxes = processor.FaxFields.size();
    const auto faxOfPage = [&](qsizetype page) -> qint32 {
        const auto &association = processor.PageToFaxAssociation;
        if (association.isEmpty())
            return 0;
        return page < association.size() ? association.at(page) : association.last();
    };
    const auto ignored = [&](qsizetype page) {
        return page < processor.IgnoredPage.size() && processor.IgnoredPage.at(page);
    };

    // Faxes the mail server took before a crash are not sent again (nor offered again).
    const TSendRecord jobRecord = TSendRecord::ForJobFolder(jobFolder);
    const TSendRecord scanRecord = conversion ? conversion->scanRecord : TSendRecord();
    for (qint32 j = 0; j < faxes; ++j) {
        if (jobRecord.WasSent(j) || scanRecord.WasSent(j)) {
            qCInfo(lcConvert) << "fax" << j + 1 << "of" << caption << "was sent before the client ended";
            for (qsizetype q = 0; q < bmpList.size(); ++q)
                if (faxOfPage(q) == j)
                    bmpList.Remove(q);
            if (conversion && conversion->sendFaxResult)
                *conversion->sendFaxResult = 0;
            continue;
        }
        const TFaxFields fields = processor.FaxFields.at(j);
        TPageList pages;
        for (qsizetype q = 0; q < bmpList.size(); ++q)
            if (faxOfPage(q) == j && !ignored(q))
                pages.Append(bmpList, q);
        // Claimed before anything else may run: this fax's file is its own from here on.
        const QString tiff = pages.isEmpty() ? QString() : ClaimConvertedTiff(work, caption);
        if (!pages.isEmpty() && tiff.isEmpty())
            qCWarning(lcConvert) << "fax" << j + 1 << "of" << caption << "not written: no file in" << work;

        TFaxFormCollection *collection = c ? &c->FormCollection() : nullptr;
        const int formCount = collection ? collection->FaxFormsCount() : 0;
        if (fields.SendFaxEmmidiatelly && formCount == 0 && !m_waitShown && c && c->Services().Dialogs) {
            c->Services().Dialogs->ShowWait(GetLanguageText(307));
            m_waitShown = true;
            QCoreApplication::processEvents();
        }

        TPrintingForm printing = printingForm(collection, conversion);
        QPointer<QObject> form = printing.form;
        const ICaptureForms::TFormState formState = printing.state;

        int quality = fields.SendQuality;
        if (quality < 0)
            quality = form ? formState.printQuality : GetSendQualitaet();
        const int yResolution = quality == 1 ? TTIFFConversion::FaxResYFine : TTIFFConversion::FaxResYNormal;

        addWatermarks(fields, pages);
        const bool written = !tiff.isEmpty() && writeFaxTiff(pages, tiff, yResolution, j, caption);
        for (qsizetype q = 0; q < bmpList.size(); ++q)
            if (faxOfPage(q) == j) {
                bmpList.Remove(q);
                if (q < txtList.size())
                    QFile::remove(txtList.at(q));
            }
        if (!written)
            continue;
        if (conversion)
            conversion->convertedFile = tiff;
        if (c)
            c->SetConvertedFile(tiff);
        if (isCOMFax)
            continue;
        if (!m_forms || !c)
            continue;
        if (const QString refused = refusedFilesText(fields); !refused.isEmpty())
            message(refused, 218, true, !scanJob, "%1");

        int option = GetNewFaxOption();
        if (faxes > 1)
            option = 1;
        if (scanJob)
            option = 1;
        if (form) {
            if (formState.printedFromDragDrop && !formState.faxWasSent) {
                m_forms->Attach(form, tiff);
                m_forms->AddFaxFields(form, fields, true);
                if (form)
                    m_forms->BringToFront(form);
                if (form)
                    m_forms->ClearPrintFlags(form, true, true);
                return;
            }
            if (formState.printedAsAttachment && !formState.faxWasSent) {
                m_forms->ClearPrintFlags(form, false, true);
                option = 0;
            }
        }
        // A fax with its own number or send command is a fax of its own: it joins no other form.
        if (!form && (!fields.Faxnumbers.trimmed().isEmpty() || fields.SendFaxEmmidiatelly))
            option = 1;

        TErrorObject error;
        if (!c->EnsureTransportLayer(error)) {
            if (scanJob)
                WriteScanEngineLog(QStringLiteral("GetTransportLayer error: %1").arg(error.FErrorMessage), sllError);
            else if (c->Services().Dialogs)
                c->Services().Dialogs->ShowMessage(error.FErrorMessage, GetLanguageText(218),
                                                   TClientMessageIcon::Error);
            return;
        }
        if (!c->IsConnectionReady())
            continue;
        c->SetTiffSupport(true);

        if (option == 2) {
            const bool withUnsent = printing.unsent > 0;
            const ICaptureForms::TAnswer answer = m_forms->AskTarget(withUnsent);
            if (withUnsent) {
                if (answer == ICaptureForms::aCancel)
                    return;
                option = answer == ICaptureForms::aYes ? 0 : 1;
            } else {
                if (answer != ICaptureForms::aYes)
                    return;
                option = 1;
            }
            // The question waited for the user: the forms are looked at again.
            printing = printingForm(collection, conversion);
            if (form && form != printing.form)
                form = nullptr;
        }
        if (printing.unsent == 0 && !form)
            option = 1;
        if (!form && option == 0)
            form = printing.lastUnsent;
        if (option == 0 && form) {
            m_forms->Attach(form, tiff);
            m_forms->AddFaxFields(form, fields, true);
            if (form)
                m_forms->BringToFront(form);
        } else {
            sendFromNewForm(*c, conversion, fields, tiff, [jobRecord, scanRecord, j, faxes] {
                jobRecord.MarkSent(j, int(faxes));
                scanRecord.MarkSent(j, int(faxes));
            });
        }
    }
}

TClientCapture::TPrintingForm TClientCapture::printingForm(TFaxFormCollection *collection,
                                                           TConversion *conversion) const
{
    TPrintingForm printing;
    if (!m_forms || !collection)
        return printing;
    // The form that printed this document, known by the conversion it asked for.
    ICaptureForms::TFormState s;
    if (conversion && conversion->requester && m_forms->State(conversion->requester, s) && !s.faxWasSent && !s.sending)
        printing.form = conversion->requester, printing.state = s;
    // Forms that may take the pages of another print: none that is sent or going out, waits for
    // its own print or is being filled by another job.
    for (int i = 0; i < collection->FaxFormsCount(); ++i) {
        QObject *form = collection->FaxFormItem(i);
        if (m_forms->State(form, s) && !s.faxWasSent && !s.sending && !s.printedFromDragDrop &&
            !s.printedAsAttachment && !m_requesters.contains(form) && !m_jobForms.contains(form)) {
            ++printing.unsent;
            printing.lastUnsent = form;
        }
    }
    return printing;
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

bool TClientCapture::writeFaxTiff(const TPageList &pages, const QString &tiff, int yResolution, int fax,
                                  const QString &caption)
{
    try {
        const int dithering = GetPDFCreatorPrinterDitherings();
        runServingEvents([&] {
            TTIFFConversion::ConvertFaxBMPToTIFF(pages, tiff, dithering, yResolution, TTIFFConversion::FaxResX);
        });
        return true;
    } catch (const std::exception &e) {
        // This fax is lost; the other faxes of the job still go their way.
        qCWarning(lcConvert) << "fax" << fax + 1 << "of" << caption << "not written:" << e.what();
        QFile::remove(tiff);
        return false;
    }
}

void TClientCapture::sendFromNewForm(TFaxClientController &controller, TConversion *conversion,
                                     const TFaxFields &fields, const QString &tiff, std::function<void()> accepted)
{
    TFaxClientController *c = &controller;
    const bool scanJob = conversion && conversion->scanJob;
    const QPointer<QObject> created = m_forms->NewForm(*c, !scanJob);
    if (!created)
        return;
    // Until this job is done with it, the form is its own: other jobs' pages do not join it.
    m_jobForms.append(created);
    const auto release = qScopeGuard([this, created] {
        m_jobForms.removeOne(created);
        m_jobForms.removeAll(nullptr);
    });
    m_forms->Attach(created, tiff);
    const bool complete = m_forms->AddFaxFields(created, fields, !scanJob) && fields.RefusedFiles.isEmpty();
    if (fields.SendFaxEmmidiatelly && complete) {
        // A scan file that did not go is kept by the scan folder; a print has only its form.
        const int sent = m_forms->SendAndClose(created, !scanJob, std::move(accepted));
        if (conversion && conversion->sendFaxResult)
            *conversion->sendFaxResult = sent;
        // A fax that did not go stays with its form, pages and all.
        if (sent == 0)
            QFile::remove(tiff);
    } else {
        if (fields.SendFaxEmmidiatelly) {
            // A document it names is missing or refused: the fax is not sent as if it were
            // complete. (Refused ones were named to the user already.)
            const bool told = !fields.RefusedFiles.isEmpty();
            if (!told && scanJob)
                WriteScanEngineLog(GetLanguageText(AttachmentMissingText), sllError);
            else if (!told && c->Services().Dialogs)
                c->Services().Dialogs->ShowMessage(GetLanguageText(AttachmentMissingText), GetLanguageText(218),
                                                   TClientMessageIcon::Error);
        } else if (scanJob) {
            // The form has the pages now: the scan file is neither failed nor sent.
            WriteScanEngineLog(GetLanguageText(309), sllInfo);
            if (conversion->sendFaxResult)
                *conversion->sendFaxResult = TScanEngineThread::JobOpenedForEditing;
        }
        m_forms->Show(created);
        m_forms->BringToFront(created);
    }
}
