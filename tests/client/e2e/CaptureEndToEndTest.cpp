#include "client/capture/ClientCapture.h"
#include "client/capture/KeptPrintRetry.h"
#include "client/core/FaxClientController.h"
#include "client/core/MainWindowHooks.h"
#include "client/gui/compose/FaxForm.h"
#include "client/gui/tray/FaxClientForm.h"
#include "client/ipc/ClientSocketPaths.h"
#include "client/ipc/PipeMessage.h"
#include "client/ipc/WindowMessageDispatcher.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/records/FaxEx.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/settings/SettingsStore.h"
#include "commons_clients/system/ShellExtensions.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "documents/capture/CaptureDocument.h"
#include "documents/capture/CommonTIFFPrinterConverter.h"
#include "documents/capture/ScanEngineLog.h"
#include "documents/capture/ScanEngineThread.h"
#include "documents/imaging/TIFFConversion.h"
#include "platform/ipc/LocalFrameClient.h"
#include "platform/printing/CaptureRenderer.h"
#include "platform/system/ProcessRunner.h"
#include "platform/system/UserFolders.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/common/FakeClientServices.h"
#include "tests/client/e2e/SameNamedRound.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/RunJob.h"
#include "tests/common/SmtpPeerFixture.h"
#include "tests/common/TestPdf.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <vector>

#include <unistd.h>

namespace {

// The running client in this process with the real SMTP transport and the real fax printer:
// documents are printed through Ghostscript and come back as fax pages.
class CaptureEndToEndTest : public SmtpPeerFixture
{
protected:
    void SetUp() override
    {
        SmtpPeerFixture::SetUp();
        ASSERT_TRUE(LoadEnglishTexts());
        startPeerForClient("<TO>@fax.example");
        SetNewFaxOption(1);

        TClientControllerServices services = DefaultClientControllerServices();
        services.Dialogs = dialogs;
        controller = new TFaxClientController(services);
        fcc = controller; // as the program does: scan jobs reach the controller through it
        work = services.GetWorkTempFolder();
        ASSERT_FALSE(work.isEmpty());
        if (!work.endsWith('/'))
            work += '/';

        TFaxClientFormOptions options;
        options.pipeSocketPath = m_sandbox->path("runtime/pipe");
        // where the message sender looks for it
        options.messageSocketPath = ClientMessageSocketPath();
        options.useTrayIcon = false;
        options.quitApplication = [] {};
        form = std::make_unique<TFaxClientForm>(controller, options);
        form->FormCreate();
        ASSERT_TRUE(controller->IsConnectionReady()) << dialogs->shown.join('\n').toStdString();
    }

    void TearDown() override
    {
        if (controller && controller->ScanEngine())
            controller->ScanEngine()->Stop();
        // Forms go first, as at the exit command: they still use the transport when they close.
        // A fax left unsent asks before it goes: discarded here.
        presenter.answer = mrYes;
        TScopedDialogPresenter scope(&presenter);
        if (controller)
            controller->FormCollection().ClearFaxForms();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        form.reset();
        fcc = nullptr;
        delete controller;
        controller = nullptr;
        SmtpPeerFixture::TearDown();
    }

    QList<TFaxForm *> composeForms() const
    {
        QList<TFaxForm *> forms;
        for (int i = 0; i < controller->FormCollection().FaxFormsCount(); ++i)
            if (auto *f = qobject_cast<TFaxForm *>(controller->FormCollection().FaxFormItem(i)))
                forms << f;
        return forms;
    }

    // With landscape pages set, prints `file` once through the queue (as another program does) and
    // once by the client itself; the fax files of the two compose forms that result.
    void printLandscapeBothWays(qvtest::PrivateCups &cups, const QString &file, QStringList &tiffs)
    {
        SettingsWriteInteger("PrinterPageOrientation", 2, ssMain, false);
        ASSERT_TRUE(controller->PrinterInit(false));
        // The user's defaults of the queue are written by a program of their own.
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return TProcessRunner::Run("lpoptions", {"-p", "QuorvaneClientPrinter"}, 30000)
                    .standardOutput.contains("orientation-requested=4");
            },
            30000));
        const TProcessResult lp = TProcessRunner::Run("lp", {"-d", "QuorvaneClientPrinter", file}, 30000);
        ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
        ASSERT_TRUE(QTest::qWaitFor([&] { return composeForms().size() == 1; }, 60000))
            << cups.ErrorLog().constData() << dialogs->shown.join('\n').toStdString();
        {
            TScopedDialogPresenter scope(&presenter);
            qvtest::RunJob(form->PrintFile(file));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return composeForms().size() == 2; }, 60000))
            << dialogs->shown.join('\n').toStdString();
        for (TFaxForm *f : composeForms()) {
            ASSERT_EQ(f->GetAttachmentFileList().size(), 1);
            tiffs << f->GetAttachmentFileList().first();
        }
    }

    std::shared_ptr<TRecordingDialogs> dialogs = std::make_shared<TRecordingDialogs>();
    // A fax file's name when it lies in the work folder (a job's in a folder of its own there).
    QString nameInWork(const QString &path) const
    {
        return path.startsWith(work) ? QFileInfo(path).fileName() : "outside the work folder: " + path;
    }
    // The fax file of that name the jobs have in the work folder, empty while there is none.
    QString faxInWork(const QString &name) const
    {
        QDirIterator it(work, {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }

    qvtest::FakeDialogPresenter presenter;
    TFaxClientController *controller = nullptr;
    std::unique_ptr<TFaxClientForm> form;
    QString work;
    // The folders of useScanFolder().
    const QString &scan = m_scan;
    const QString &errors = m_scanErrors;
};

TEST_F(CaptureEndToEndTest, MassFaxWithAPdfIsConvertedByTheClient)
{
    controller->SetTiffSupport(true); // no extension list: the client converts
    const QString attachment = work + "merged-1.pdf";
    ASSERT_TRUE(qvtest::writeTextPdf(attachment, {"Dear customer,", "the second page"}));
    TFaxEx job;
    job.FaxNumbers = "0301234";
    job.Subject = "Mass fax";
    job.Attachments = attachment;
    ASSERT_TRUE(job.SaveFaxExToFile(TFaxEx::JobFilePath(work)));

    TLocalFrameClient client;
    ASSERT_TRUE(client.Connect(ClientMessageSocketPath(), 2000));
    ASSERT_TRUE(client.SendFrame(TWindowMessageDispatcher::BuildRequest("WM_QUORVANE_SEND_FAX_EX", 1, 1), 2000));
    QByteArray reply;
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.TryTakeFrame(reply); }, 120000));
    qint64 result = 0;
    ASSERT_TRUE(TWindowMessageDispatcher::ParseReply(reply, result));
    EXPECT_EQ(result, 1) << dialogs->shown.join('\n').toStdString();

    ASSERT_EQ(deliveredMessages().size(), 1);
    const QString saved = saveAttachments(deliveredMessages().first());
    const QString tiff = saved + "merged-1.tif";
    ASSERT_TRUE(QFile::exists(tiff)) << QDir(saved).entryList().join(' ').toStdString();
    EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(tiff), 2);
    EXPECT_EQ(TTIFFConversion::GetFaxTIFFAsBitmap(tiff, 1).width(), 1728);
    EXPECT_FALSE(QFile::exists(work + "merged-1.tif")); // the converted TIFF is gone
    EXPECT_TRUE(composeForms().isEmpty());
}

TEST_F(CaptureEndToEndTest, PrintFileOpensAComposeFormWithTheCapturedPages)
{
    // A PDF goes to Ghostscript as it is; an RTF document goes through LibreOffice first.
    const QString pdf = m_sandbox->path("Offer.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {"Offer", "Prices"}));
    const QString rtf = m_sandbox->path("Letter.rtf");
    ASSERT_TRUE(qvtest::writeFile(rtf, "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\pard Letter\\par"
                                       "\\page Terms\\par}"));
    const struct
    {
        QString document;
        QString tiff;
    } cases[] = {{pdf, "Offer.tif"}, {rtf, "Letter.tif"}};
    for (const auto &c : cases) {
        const qsizetype before = composeForms().size();
        qvtest::RunJob(form->PrintFile(c.document));
        const QList<TFaxForm *> forms = composeForms();
        ASSERT_EQ(forms.size(), before + 1) << c.document.toStdString() << dialogs->shown.join('\n').toStdString();
        const QStringList attached = forms.last()->GetAttachmentFileList();
        ASSERT_EQ(attached.size(), 1);
        EXPECT_EQ(nameInWork(attached.first()), c.tiff);
        EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(attached.first()), 2);
        const TProcessResult info = TProcessRunner::Run("tiffinfo", {attached.first()}, 30000);
        EXPECT_EQ(info.standardOutput.count("Compression Scheme: CCITT Group 4"), 2) << c.document.toStdString();
        EXPECT_EQ(info.standardOutput.count("Image Width: 1728 "), 2) << c.document.toStdString();
        EXPECT_TRUE(forms.last()->isVisible());
    }
}

namespace {

// The arguments of an action's Exec line as the file manager makes them for one selected file
// (%f, or %F with one file): quoted arguments lose their quotes and escapes, "%%" is a percent sign.
QStringList execArguments(const QString &exec, const QString &file)
{
    QStringList arguments;
    QString current;
    bool quoted = false, started = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted && c == u'\\' && i + 1 < exec.size()) {
            current += exec[++i];
        } else if (c == u'"') {
            quoted = !quoted;
            started = true;
        } else if (!quoted && c == u' ') {
            if (started)
                arguments << current;
            current.clear();
            started = false;
        } else if (c == u'%' && i + 1 < exec.size()) {
            const QChar code = exec[++i];
            current += code == u'f' || code == u'F' ? file : QString(code);
            started = true;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        arguments << current;
    return arguments;
}

// A key's raw value in a group of a desktop entry file.
QString entryValue(const QString &file, const QString &group, const QString &key)
{
    QString current;
    for (const QString &line : QString::fromUtf8(qvtest::readFile(file)).split('\n')) {
        if (line.startsWith('[') && line.endsWith(']'))
            current = line.mid(1, line.size() - 2);
        else if (current == group && line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    return QString();
}

} // namespace

TEST_F(CaptureEndToEndTest, EveryFileManagerActionOpensAComposeFormWithThePages)
{
    const QString sender = qvtest::binaryPath("bin/quorvane-send");
    ASSERT_TRUE(QFileInfo(sender).isExecutable()) << sender.toStdString();
    ASSERT_TRUE(ShellExtensions::SetSendAsFax(true, sender, TCaptureDocument::ConvertedMimeTypes()));
    ASSERT_TRUE(ShellExtensions::SetOpenWith(true, sender, TCaptureDocument::ConvertedMimeTypes()));
    const QStringList actions = ShellExtensions::SendAsFaxActionFileNames();
    ASSERT_EQ(actions.size(), 3);
    const struct
    {
        QString file, execGroup, typesGroup, typesKey;
    } cases[] = {
        {actions.at(0), "X-Action-Profile documents", "X-Action-Profile documents", "MimeTypes"},
        {actions.at(1), "Nemo Action", "Nemo Action", "Mimetypes"},
        {actions.at(2), "Desktop Action SendAsFax", "Desktop Entry", "MimeType"},
        {ShellExtensions::OpenWithEntryFileName(), "Desktop Entry", {}, {}},
    };
    const QString pdf = m_sandbox->path("Offer.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {"Offer", "Prices"}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        if (!c.typesKey.isEmpty()) {
            const QStringList types = entryValue(c.file, c.typesGroup, c.typesKey).split(';', Qt::SkipEmptyParts);
            for (const char *type :
                 {"application/pdf", "image/tiff", "text/plain", "application/vnd.oasis.opendocument.text"})
                EXPECT_TRUE(types.contains(type)) << type;
        } else {
            const TProcessResult check = TProcessRunner::Run("desktop-file-validate", {c.file}, 30000);
            EXPECT_TRUE(check.ok() && check.standardOutput.trimmed().isEmpty() &&
                        check.standardError.trimmed().isEmpty())
                << check.standardOutput.constData() << check.standardError.constData();
        }
        const QStringList command = execArguments(entryValue(c.file, c.execGroup, "Exec"), pdf);
        ASSERT_EQ(command, (QStringList{sender, "message", "WM_QUORVANE_CONTEXT_ADD_ATACH", "--data", pdf}));
        QProcess action;
        action.start(command.first(), command.mid(1));
        ASSERT_TRUE(action.waitForStarted(10000));
        const qsizetype before = composeForms().size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return composeForms().size() > before; }, 120000))
            << dialogs->shown.join('\n').toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return action.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(action.exitCode(), 0) << action.readAllStandardError().constData();
        const QStringList attached = composeForms().last()->GetAttachmentFileList();
        ASSERT_EQ(attached.size(), 1);
        EXPECT_TRUE(nameInWork(attached.first()).startsWith("Offer")) << attached.first().toStdString();
        EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(attached.first()), 2);
    }

    ASSERT_TRUE(ShellExtensions::SetSendAsFax(false, sender, {}));
    ASSERT_TRUE(ShellExtensions::SetOpenWith(false, sender, {}));
    for (const QString &file : actions + QStringList{ShellExtensions::OpenWithEntryFileName()})
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
}

TEST_F(CaptureEndToEndTest, JobPrintedThroughCupsOpensAComposeForm)
{
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    // The printer is looked up again now that its queue exists, as after the installer switch.
    ASSERT_TRUE(controller->PrinterInit(false));
    const QString pdf = m_sandbox->path("Quote.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {"Quote", "Terms"}));
    // Another program prints: nobody in the client waits for this job.
    const TProcessResult lp = TProcessRunner::Run("lp", {"-d", "QuorvaneClientPrinter", pdf}, 30000);
    ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !composeForms().isEmpty(); }, 60000))
        << cups.ErrorLog().constData() << dialogs->shown.join('\n').toStdString();
    const QList<TFaxForm *> forms = composeForms();
    ASSERT_EQ(forms.size(), 1);
    const QStringList attached = forms.first()->GetAttachmentFileList();
    ASSERT_EQ(attached.size(), 1);
    EXPECT_EQ(nameInWork(attached.first()), "Quote.tif");
    EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(attached.first()), 2);
    EXPECT_TRUE(forms.first()->isVisible());
}

// Text printed by another program reaches the client with its text: its fax commands work as in
// any other document.
TEST_F(CaptureEndToEndTest, FaxCommandsOfATextFilePrintedThroughCupsOpenAFormWithTheirNumber)
{
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    ASSERT_TRUE(controller->PrinterInit(false));
    const QString text = m_sandbox->path("Order.txt");
    ASSERT_TRUE(qvtest::writeFile(text, "Order of 12 chairs\n@@fn 0304646@@\n"));
    const TProcessResult lp = TProcessRunner::Run("lp", {"-d", "QuorvaneClientPrinter", text}, 30000);
    ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !composeForms().isEmpty(); }, 60000))
        << cups.ErrorLog().constData() << dialogs->shown.join('\n').toStdString();
    const QList<TFaxForm *> forms = composeForms();
    ASSERT_EQ(forms.size(), 1);
    EXPECT_TRUE(forms.first()->GetRecipientsText().contains("0304646"))
        << forms.first()->GetRecipientsText().toStdString();
    EXPECT_EQ(forms.first()->GetAttachmentFileList().size(), 1);
}

// The page settings reach prints of other programs through the queue as they reach the client's
// own prints: the same document gives the same page both ways.
TEST_F(CaptureEndToEndTest, LandscapeSettingGivesTheSamePageThroughTheQueueAndTheClientsOwnPrint)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root's queue defaults would be every user's: runs in the ordinary user's end-to-end pass";
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    const QString text = m_sandbox->path("Wide.txt");
    ASSERT_TRUE(qvtest::writeFile(text, "Wide\n" + QByteArray(70, 'M') + "\n"));
    QStringList tiffs;
    printLandscapeBothWays(cups, text, tiffs);
    ASSERT_FALSE(HasFatalFailure());
    QList<QImage> pages;
    for (const QString &tiff : tiffs)
        pages << TTIFFConversion::GetFaxTIFFAsBitmap(tiff, 1).convertToFormat(QImage::Format_Mono);
    ASSERT_FALSE(pages.at(0).isNull());
    ASSERT_EQ(pages.at(0).size(), pages.at(1).size());
    QRect ink;
    qint64 differing = 0;
    for (int y = 0; y < pages.at(0).height(); ++y)
        for (int x = 0; x < pages.at(0).width(); ++x) {
            const bool black = qGray(pages.at(0).pixel(x, y)) < 128;
            differing += black != (qGray(pages.at(1).pixel(x, y)) < 128);
            if (black && x < pages.at(0).width() / 2) // the page number stands apart
                ink |= QRect(x, y, 1, 1);
        }
    EXPECT_LT(differing, qint64(pages.at(0).width()) * pages.at(0).height() / 1000);
    // The long line runs up the page, the top of the text to the left: it was laid out on
    // landscape paper.
    EXPECT_GT(ink.height(), 2 * ink.width()) << ink.width() << "x" << ink.height();
}

// A picture follows the orientation setting whichever way it is printed: a wide bar laid out on
// landscape paper runs up the fax page, through the queue as from the client's own print.
TEST_F(CaptureEndToEndTest, LandscapeSettingTurnsAPictureThroughTheQueueAndTheClientsOwnPrintAlike)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root's queue defaults would be every user's: runs in the ordinary user's end-to-end pass";
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    const QString png = m_sandbox->path("Bar.png");
    QImage bar(1200, 300, QImage::Format_RGB32);
    bar.fill(Qt::black);
    ASSERT_TRUE(bar.save(png));
    QStringList tiffs;
    printLandscapeBothWays(cups, png, tiffs);
    ASSERT_FALSE(HasFatalFailure());
    for (const QString &tiff : tiffs) {
        const QImage page = TTIFFConversion::GetFaxTIFFAsBitmap(tiff, 1);
        QRect ink;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        // In inches, as the page's two resolutions differ.
        const double wide = ink.width() / double(TTIFFConversion::FaxResX);
        const double high = ink.height() / double(TTIFFConversion::GetTIFFResY(tiff));
        EXPECT_GT(high, 2 * wide) << tiff.toStdString() << " " << ink.width() << "x" << ink.height();
    }
}

TEST_F(CaptureEndToEndTest, AJobPrintedWhileNoClientRunsIsSentOnceHoweverOftenCupsRetries)
{
    // The client's capture is down (its printer set-up, which may still be under way, ends first).
    TErrorObject down;
    controller->PrinterDeInit(down);
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    // Nobody holds this user's capture block: the client is down. A number of this run: jobs other
    // runs left in the user's real capture folders are not its own.
    const QString number = QStringLiteral("0301%1").arg(QRandomGenerator::global()->bounded(100000, 999999));
    const auto toNumber = [&] {
        int count = 0;
        for (int i = 0; i < deliveredMessages().size(); ++i)
            count += envelope(i)["rcpt_tos"].toArray().first().toString() == number + "@fax.example" ? 1 : 0;
        return count;
    };
    const QString pdf = m_sandbox->path("Order.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("Order @@fn %1@@ @@ss@@").arg(number)}));
    const TProcessResult lp = TProcessRunner::Run("lp", {"-d", "QuorvaneClientPrinter", pdf}, 30000);
    ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
    // Long enough for the scheduler to run a job it saw fail twice more.
    QTest::qWait(25000);

    TScopedDialogPresenter scope(&presenter);
    ASSERT_TRUE(controller->PrinterInit(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return toNumber() > 0; }, 60000))
        << cups.ErrorLog().constData() << dialogs->shown.join('\n').toStdString();
    // A retry running after the client took the job must not bring it again.
    QTest::qWait(15000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(toNumber(), 1) << cups.ErrorLog().constData();
    EXPECT_LE(composeForms().size(), 1);
    const TProcessResult jobs = TProcessRunner::Run("lpstat", {"-W", "not-completed", "-o"}, 30000);
    EXPECT_TRUE(jobs.standardOutput.trimmed().isEmpty()) << jobs.standardOutput.constData();
}

// The printer side chooses the user's capture folder when it prints, the client when it starts:
// a user without a runtime folder then prints into /tmp/quorvane-<uid>, a client started later
// uses /run/user/<uid>/quorvane.
TEST(CaptureFolders, AJobWaitingInEitherCaptureFolderOfTheUserIsFound)
{
    qvtest::Sandbox sandbox;
    qvtest::RealCaptureFolderLock realFolders;
    sandbox.setEnv("QUORVANE_CAPTURE_FOLDER", QString());
    const QString runtime = QStringLiteral("/run/user/%1/quorvane/").arg(::geteuid());
    const QString temp = QStringLiteral("/tmp/quorvane-%1/").arg(::geteuid());
    if (UserFolders::CaptureFolder() != runtime)
        GTEST_SKIP() << "needs the user's runtime folder " << runtime.toStdString();
    QString why;
    if (!UserFolders::EnsurePrivateFolder(temp, &why))
        GTEST_SKIP() << why.toStdString();
    const QString pdf = sandbox.path("Early.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {"printed before the login"}));
    TCaptureJob job;
    ASSERT_TRUE(TCaptureRenderer::Render(pdf, TCaptureRenderer::SpoolFolder(temp), "Early", job, why))
        << why.toStdString();

    TCommonTIFFPrinterConverter converter("QuorvaneClientPrinter");
    EXPECT_EQ(converter.SpoolFolder(), runtime + "Printer/");
    QStringList captions;
    QObject::connect(&converter, &TCommonTIFFPrinterConverter::ConvertedReady, [&](const TCapturedJobPtr &captured) {
        if (captured->Pages.size() == 1)
            captions << captured->Caption;
    });
    converter.TakeOverLeftJobs();
    EXPECT_TRUE(captions.contains("Early")) << captions.join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(job.tiffPath));
}

TEST_F(CaptureEndToEndTest, PrintedSendCommandGoesOutWithoutAForm)
{
    const QString text = m_sandbox->path("Order.txt");
    ASSERT_TRUE(qvtest::writeFile(text, "Order\n@@fn 0301234@@ @@ss@@\n"));
    TScopedDialogPresenter scope(&presenter);
    qvtest::RunJob(form->PrintFile(text));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(deliveredMessages().size(), 1) << dialogs->shown.join('\n').toStdString();
    EXPECT_EQ(envelope(0)["rcpt_tos"].toArray().first().toString(), "0301234@fax.example");
    EXPECT_TRUE(composeForms().isEmpty());
}

TEST_F(CaptureEndToEndTest, ScanFolderSendsOnceAndSetsAsideWhatCannotGo)
{
    useScanFolder();
    TScopedDialogPresenter scope(&presenter);
    ASSERT_TRUE(qvtest::writeTextPdf(scan + "send.pdf", {"@@fn 0301234@@ @@ss@@ please fax"}));
    ASSERT_TRUE(qvtest::writeTextPdf(scan + "keep.pdf", {"no command here"}));
    ASSERT_TRUE(qvtest::writeFile(scan + "broken.pdf", "%PDF-1.4\nnot really\n"));
    controller->ScanEngineInit();
    ASSERT_TRUE(controller->ScanEngine()->IsStarted());

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QFile::exists(errors + "broken.pdf") && !QFile::exists(scan + "send.pdf") &&
                   !composeForms().isEmpty();
        },
        60000));
    QTest::qWait(4500); // further passes send nothing again
    controller->ScanEngine()->Stop();

    const QByteArray log = qvtest::readFile(errors + "ScanEngineLog.txt");
    ASSERT_EQ(deliveredMessages().size(), 1) << log.constData() << dialogs->shown.join('\n').toStdString();
    EXPECT_EQ(envelope(0)["rcpt_tos"].toArray().first().toString(), "0301234@fax.example");
    const QString saved = saveAttachments(deliveredMessages().first());
    EXPECT_FALSE(QDir(saved).entryList({"*.tif"}, QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(scan + "send.pdf"));
    // Without a send command the pages wait in a compose form, and the file stays where it was
    // instead of also being set aside as failed.
    ASSERT_EQ(composeForms().size(), 1);
    EXPECT_EQ(composeForms().first()->GetAttachmentFileList().size(), 1);
    EXPECT_TRUE(QFile::exists(scan + "keep.pdf"));
    EXPECT_FALSE(QFile::exists(errors + "keep.pdf"));
    for (const QByteArray &line :
         {QByteArray("[INFO]  Processing ") + scan.toUtf8() + "send.pdf",
          QByteArray("[INFO]  Successfull processing: ") + scan.toUtf8() + "send.pdf",
          QByteArray("[INFO]  Delete file ") + scan.toUtf8() + "send.pdf",
          QByteArray("[INFO]  Opened for editing, left in the scan folder: ") + scan.toUtf8() + "keep.pdf",
          QByteArray("[ERROR]  Processing failed: ") + scan.toUtf8() + "broken.pdf",
          QByteArray("[INFO]  Move file to error dir: ") + scan.toUtf8() + "broken.pdf"})
        EXPECT_TRUE(log.contains(line)) << line.constData() << "\n" << log.constData();
    EXPECT_FALSE(log.contains(QByteArray("Processing failed: ") + scan.toUtf8() + "keep.pdf")) << log.constData();
}

// A scan file whose number the server refuses goes to the error folder, and the person is told
// once, in the program's language, by the scan file's balloon: the file, the number, the server's
// words and the folder (its fax window, closed by the job, says nothing of its own). The scan log's
// line gives the reason too, in the same language.
TEST_F(CaptureEndToEndTest, ARefusedScanFileIsToldOnceWithItsFileNumberReasonAndFolder)
{
    startPeer({"--refuse-rcpt", "0309999@fax.example"});
    SetSMTPPort(QString::number(port()));
    useScanFolder();
    TScopedDialogPresenter scope(&presenter);
    QStringList balloons;
    TMainWindowHooks::SetBalloon(
        [&](const QString &title, const QString &text, bool) { balloons << title + '|' + text; });
    const auto resetBalloon = qScopeGuard([] {
        TMainWindowHooks::SetBalloon(nullptr);
        SetLanguage("English");
        LoadEnglishTexts();
    });
    // The words of a language text around its placeholders.
    const auto wordsOf = [](int text) { return GetLanguageText(text).split(QStringLiteral("%s")); };
    for (const char *language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        SetLanguage(language);
        ASSERT_TRUE(LoadLanguage(language, qvtest::binaryPath("bin/Languages")));
        balloons.clear();
        const QString file = QStringLiteral("refused-%1.pdf").arg(language);
        ASSERT_TRUE(qvtest::writeTextPdf(scan + file, {"@@fn 0309999@@ @@ss@@ scanned"}));
        controller->ScanEngineInit();
        ASSERT_TRUE(controller->ScanEngine()->IsStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(errors + file); }, 60000));
        controller->ScanEngine()->Stop();

        const QString refusal = "550 5.1.1 Recipient refused";
        ASSERT_EQ(balloons.size(), 1) << balloons.join('\n').toStdString();
        EXPECT_TRUE(balloons[0].startsWith(GetLanguageText(TClientCapture::ScanFileSetAsideCaption) + '|'));
        for (const QString &part : QStringList{scan + file, "0309999", refusal, QDir::cleanPath(errors)} +
                                       wordsOf(TClientCapture::ScanFileSetAsideText))
            EXPECT_TRUE(balloons[0].contains(part)) << part.toStdString() << " in " << balloons[0].toStdString();
        const QString log = QString::fromUtf8(qvtest::readFile(errors + "ScanEngineLog.txt"));
        // "Processing failed: <file>: <reason>"
        const QStringList failed = wordsOf(TScanEngineThread::ProcessingFailedForText);
        ASSERT_EQ(failed.size(), 3) << GetLanguageText(TScanEngineThread::ProcessingFailedForText).toStdString();
        const QRegularExpression failedLine("\\[ERROR\\]  " +
                                            QRegularExpression::escape(failed[0] + scan + file + failed[1]) +
                                            "[^\\r\\n]*" + QRegularExpression::escape(refusal));
        EXPECT_TRUE(log.contains(failedLine)) << log.toStdString();
    }
    EXPECT_EQ(deliveredTo("0309999@fax.example"), 0);
}

// A print of another program made while the mail server cannot be reached is kept: the box names
// the server and its reason and says so. Once the connection is back (a window signed in), it goes,
// once. So also when the client had signed in before the server went away: that sign-in says
// nothing of now.
TEST_F(CaptureEndToEndTest, APrintKeptWithoutTheMailServerGoesOnceWhenTheConnectionIsBack)
{
    TScopedDialogPresenter scope(&presenter);
    const QString spool = TCaptureRenderer::SpoolFolder();
    ASSERT_FALSE(spool.isEmpty());
    quint16 closedPort = 0;
    {
        QTcpServer unused;
        ASSERT_TRUE(unused.listen(QHostAddress::LocalHost));
        closedPort = unused.serverPort();
    }
    const struct
    {
        const char *name;
        bool signedInBefore;
    } cases[] = {{"the client never signed in", false}, {"the client signed in, then the server went away", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->shown.clear();
        const QString number = QStringLiteral("0302%1").arg(QRandomGenerator::global()->bounded(100000, 999999));
        const QString letter = m_sandbox->path(QStringLiteral("Kept%1.pdf").arg(number));
        ASSERT_TRUE(qvtest::writeTextPdf(letter, {QStringLiteral("@@fn %1@@ @@ss@@ a letter").arg(number)}));
        if (c.signedInBefore) {
            TErrorObject before;
            ASSERT_TRUE(controller->EnsureTransportLayer(before)) << before.FErrorMessage.toStdString();
            ASSERT_TRUE(controller->IsConnectionReady());
        } else {
            controller->Logout();
        }
        SetSMTPPort(QString::number(closedPort));

        TCaptureJob job;
        QString error;
        ASSERT_TRUE(TCaptureRenderer::Render(letter, spool, "Kept", job, error)) << error.toStdString();
        ASSERT_TRUE(qvtest::RunJob(controller->SendTiffAndTagsToPrinterObject(job.tiffPath, job.tagsPath)));
        // The capture's own look at the spool folder may have taken the job first: its job then shows
        // the box.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->shown.isEmpty(); }, 30000));
        ASSERT_EQ(dialogs->shown.size(), 1) << dialogs->shown.join('\n').toStdString();
        const QString box = dialogs->shown.first();
        EXPECT_TRUE(box.contains(QStringLiteral("127.0.0.1:%1: ").arg(closedPort))) << box.toStdString();
        EXPECT_TRUE(box.contains(FormatText(GetLanguageText(TClientCapture::KeptForConnectionText),
                                            {QFileInfo(job.tiffPath).completeBaseName()})))
            << box.toStdString();
        EXPECT_EQ(deliveredTo(number + "@fax.example"), 0);
        EXPECT_FALSE(controller->IsConnectionReady());

        SetSMTPPort(QString::number(port()));
        TErrorObject signIn;
        ASSERT_TRUE(controller->EnsureTransportLayer(signIn)) << signIn.FErrorMessage.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return deliveredTo(number + "@fax.example") > 0; }, 30000))
            << dialogs->shown.join('\n').toStdString();
        // Later looks find nothing to send again.
        QTest::qWait(3 * TKeptPrintRetry::CheckEveryMs);
        EXPECT_EQ(deliveredTo(number + "@fax.example"), 1);
        EXPECT_EQ(dialogs->shown.size(), 1) << dialogs->shown.join('\n').toStdString();
        EXPECT_TRUE(QDir(spool).entryList({".job-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
    }
}

TEST_F(CaptureEndToEndTest, WhatHappensWhileAScanJobWaitsTouchesNeitherItsFileNorItsFax)
{
    useScanFolder();
    TScopedDialogPresenter scope(&presenter);
    const QString spool = TCaptureRenderer::SpoolFolder();
    ASSERT_FALSE(spool.isEmpty());
    const QString foreign = m_sandbox->path("Foreign.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(foreign, {"@@fn 0309999@@ a letter printed from another program"}));

    const struct
    {
        const char *name;
        bool settingsSaved; // else another program prints
    } cases[] = {{"another program prints", false}, {"the settings are saved", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype delivered = deliveredMessages().size();
        controller->FormCollection().ClearFaxForms();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(qvtest::writeTextPdf(scan + "order.pdf", {"@@fn 0301234@@ @@ss@@ scanned order"}));
        // The scan job's print has begun (its claim is in the spool folder): its conversion waits.
        bool done = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done || QDir(spool).entryList({"order*"}, QDir::Files).isEmpty())
                return;
            done = true;
            if (c.settingsSaved) {
                controller->PrinterInit(false);
                controller->ScanEngineInit();
                return;
            }
            TCaptureJob job;
            QString error;
            ASSERT_TRUE(TCaptureRenderer::Render(foreign, spool, "Foreign", job, error)) << error.toStdString();
            ASSERT_TRUE(qvtest::RunJob(controller->SendTiffAndTagsToPrinterObject(job.tiffPath, job.tagsPath)));
        });
        poll.start(5);
        controller->ScanEngineInit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(scan + "order.pdf"); }, 60000))
            << qvtest::readFile(errors + "ScanEngineLog.txt").constData();
        QTest::qWait(6500); // passes of the engine (old and new) send nothing again
        controller->ScanEngine()->Stop();
        EXPECT_TRUE(done);

        const QByteArray log = qvtest::readFile(errors + "ScanEngineLog.txt");
        ASSERT_EQ(deliveredMessages().size(), delivered + 1) << log.constData();
        EXPECT_EQ(envelope(int(delivered))["rcpt_tos"].toArray().first().toString(), "0301234@fax.example");
        EXPECT_FALSE(QFile::exists(errors + "order.pdf"));
        // Each job's pages had a folder of their own, gone once the job was handled.
        EXPECT_TRUE(QDir(spool).entryList({".job-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
        // The other program's letter opens a form of its own and is not sent.
        const QList<TFaxForm *> forms = composeForms();
        ASSERT_EQ(forms.size(), c.settingsSaved ? 0 : 1);
        if (!c.settingsSaved) {
            const QStringList attached = forms.first()->GetAttachmentFileList();
            ASSERT_EQ(attached.size(), 1);
            EXPECT_EQ(nameInWork(attached.first()), "Foreign.tif");
        }
    }
}

// Four documents of one name printed at once, twice by another program through the queue and
// twice by the pipe command: each fax holds its own document's pages and goes to its own number.
TEST_F(CaptureEndToEndTest, SameNamedDocumentsPrintedAtOnceEachGoToTheirOwnNumberWithTheirOwnPages)
{
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    SetNewFaxOption(0); // as installed: pages join an open fax
    ASSERT_TRUE(controller->PrinterInit(false));
    TScopedDialogPresenter scope(&presenter);
    const QString sender = qvtest::binaryPath("bin/quorvane-send");
    ASSERT_TRUE(QFileInfo(sender).isExecutable()) << sender.toStdString();
    TSameNamedRound round(*m_sandbox);
    ASSERT_TRUE(round.WriteDocuments());
    constexpr int Rounds = 4;
    round.Start(Rounds, sender, {"--timeout", "300000", "--socket", m_sandbox->path("runtime/pipe")});
    const int expected = Rounds * TSameNamedRound::Documents;
    ASSERT_TRUE(QTest::qWaitFor([&] { return round.AllStarted() && deliveredMessages().size() >= expected; }, 300000))
        << deliveredMessages().size() << "\n"
        << cups.ErrorLog().constData() << dialogs->shown.join('\n').toStdString();
    EXPECT_TRUE(round.FailedStarts().isEmpty()) << round.FailedStarts().join('\n').toStdString();
    // Whatever was still on its way has come: the queue is empty and no job is in hand.
    const QString spool = TCaptureRenderer::SpoolFolder();
    const auto jobFolders = [&] { return QDir(spool).entryList({".job-*"}, QDir::Dirs | QDir::Hidden); };
    // (What is left when it times out is named below.)
    (void)QTest::qWaitFor(
        [&] {
            return TProcessRunner::Run("lpstat", {"-W", "not-completed", "-o"}, 30000)
                       .standardOutput.trimmed()
                       .isEmpty() &&
                   jobFolders().isEmpty() && composeForms().isEmpty();
        },
        60000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QStringList mails = deliveredMessages();
    ASSERT_EQ(mails.size(), expected) << dialogs->shown.join('\n').toStdString();
    QMap<QString, int> perNumber;
    for (int i = 0; i < mails.size(); ++i) {
        const QJsonArray to = envelope(i)["rcpt_tos"].toArray();
        ASSERT_EQ(to.size(), 1) << QJsonDocument(to).toJson().constData();
        const QString number = to.first().toString().section('@', 0, 0);
        const int d = round.DocumentOf(number);
        ASSERT_GE(d, 0) << number.toStdString();
        ++perNumber[number];
        const QString saved = saveAttachments(mails.at(i));
        const QStringList tiffs = QDir(saved).entryList({"*.tif"}, QDir::Files);
        ASSERT_EQ(tiffs.size(), 1) << tiffs.join(' ').toStdString();
        EXPECT_EQ(TSameNamedRound::MarksOf(saved + tiffs.first()), round.OwnMarks(d))
            << "mail " << i << " to " << number.toStdString();
    }
    for (const QString &number : round.Numbers())
        EXPECT_EQ(perNumber.value(number), Rounds) << number.toStdString();
    // Nothing of these documents is left behind: no fax file (an open form keeps its file), no job.
    // The work folder is the user's: another print of the same user may be open meanwhile.
    EXPECT_TRUE(QDir(work).entryList({"same*.tif"}, QDir::Files).isEmpty())
        << QDir(work).entryList().join(' ').toStdString();
    EXPECT_TRUE(jobFolders().isEmpty()) << jobFolders().join(' ').toStdString();
    const TProcessResult jobs = TProcessRunner::Run("lpstat", {"-W", "not-completed", "-o"}, 30000);
    EXPECT_TRUE(jobs.standardOutput.trimmed().isEmpty()) << jobs.standardOutput.constData();
}

// A fax asks to go at once but names a document it cannot have: it is not sent by any route. A
// print leaves its form open with its pages, the scan folder sets its file aside; the user is
// told why either way.
TEST_F(CaptureEndToEndTest, AFaxWhoseNamedDocumentCannotBeAttachedIsNotSentByAnyRoute)
{
    useScanFolder();
    presenter.answer = mrYes; // a form left open is discarded before the next case
    TScopedDialogPresenter scope(&presenter);
    const QString shared = m_sandbox->path("Shared.pdf");
    ASSERT_TRUE(qvtest::writeTextPdf(shared, {"anyone may change this"}));
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::permissions(shared) | QFile::WriteGroup | QFile::WriteOther));
    struct Case
    {
        const char *name;
        QString named;
        const char *reason;
    };
    QList<Case> cases{{"missing", m_sandbox->path("missing-no-such.pdf"), "no such file"},
                      {"open to every user", shared, "another user can change it"}};
    // Only root can give a file to another user; an ordinary user's run has the two above.
    if (::geteuid() == 0) {
        const QString foreign = m_sandbox->path("Foreign.pdf");
        ASSERT_TRUE(qvtest::writeTextPdf(foreign, {"another user's letter"}));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        cases.append({"another user's", foreign, "another user can change it"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller->FormCollection().ClearFaxForms();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dialogs->shown.clear();
        const QByteArray commands = "@@fn 0307072@@ @@ss@@\n@@AttachFile " + c.named.toUtf8() + "@@";

        // Printed: the form stays open with the pages and the number.
        const QString text = m_sandbox->path("Order.txt");
        ASSERT_TRUE(qvtest::writeFile(text, "Order of chairs\n" + commands + "\n"));
        qvtest::RunJob(form->PrintFile(text));
        ASSERT_EQ(composeForms().size(), 1) << dialogs->shown.join('\n').toStdString();
        TFaxForm *left = composeForms().first();
        // A send the form was told to make on showing would have gone by now.
        QTest::qWait(1500);
        ASSERT_EQ(composeForms().size(), 1);
        EXPECT_EQ(deliveredMessages().size(), 0);
        EXPECT_TRUE(left->isVisible());
        EXPECT_FALSE(left->FaxWasSent());
        EXPECT_TRUE(left->GetRecipientsText().contains("0307072")) << left->GetRecipientsText().toStdString();
        EXPECT_EQ(left->GetAttachmentFileList().size(), 1);
        const QString told = dialogs->shown.join('\n');
        EXPECT_TRUE(told.contains(c.named) && told.contains(QLatin1String(c.reason)) && told.contains("not sent"))
            << told.toStdString();

        // From the scan folder: the file is set aside, unsent.
        ASSERT_TRUE(qvtest::writeTextPdf(scan + "order.pdf", {QString::fromUtf8(commands)}));
        controller->ScanEngineInit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(errors + "order.pdf"); }, 60000))
            << qvtest::readFile(errors + "ScanEngineLog.txt").constData();
        QTest::qWait(1500);
        controller->ScanEngine()->Stop();
        EXPECT_EQ(deliveredMessages().size(), 0);
        const QByteArray log = qvtest::readFile(errors + "ScanEngineLog.txt");
        EXPECT_TRUE(log.contains(c.named.toUtf8()) && log.contains("not sent")) << log.constData();
        QFile::remove(errors + "order.pdf");
    }
}

TEST_F(CaptureEndToEndTest, ThePipeAnswersWhileAnOfficeDocumentConverts)
{
    // Fifty pages of an office document: LibreOffice works for seconds.
    const QString odt = m_sandbox->path("Fifty.odt");
    const TProcessResult made =
        TProcessRunner::Run("/usr/bin/python3", {qvtest::sourcePath("tests/common/make_odt.py"), odt, "50"}, 30000);
    ASSERT_TRUE(made.ok()) << made.standardError.constData();
    std::atomic<bool> converting{true};
    std::atomic<int> answered{0};
    std::atomic<qint64> slowest{0};
    // Asked until the fax TIFF is complete; opening the compose form afterwards is no conversion.
    const auto tiffDone = [&] { return QFileInfo(faxInWork("Fifty.tif")).size() > 0; };
    QThread *asker = QThread::create([&] {
        while (converting && !tiffDone()) {
            QElapsedTimer timer;
            timer.start();
            QByteArray reply;
            const bool ok = TLocalFrameClient::Request(m_sandbox->path("runtime/pipe"), BuildPipeRequest("CheckStatus"),
                                                       5000, reply);
            const qint64 took = timer.elapsed();
            // An answer that came after the TIFF was complete may have waited for the form.
            if (tiffDone())
                break;
            if (ok)
                ++answered;
            slowest = qMax(slowest.load(), ok ? took : qint64(5000));
            QThread::msleep(100);
        }
    });
    asker->start();
    qvtest::RunJob(form->PrintFile(odt));
    converting = false;
    // Its last question is answered by this thread's events.
    EXPECT_TRUE(QTest::qWaitFor([&] { return asker->isFinished(); }, 10000));
    asker->wait();
    delete asker;
    const QList<TFaxForm *> forms = composeForms();
    ASSERT_EQ(forms.size(), 1) << dialogs->shown.join('\n').toStdString();
    EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(forms.first()->GetAttachmentFileList().value(0)), 50);
    // Asked again and again while it converted; how fast is the benchmark's figure (a busy machine
    // slows any answer).
    EXPECT_GT(answered.load(), 3) << "slowest answer " << slowest.load() << " ms";
}

} // namespace
