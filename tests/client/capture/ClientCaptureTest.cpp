#include "client/capture/ClientCapture.h"
#include "client/capture/CaptureServices.h"
#include "client/compose/InDoubtNotice.h"
#include "client/core/FaxClientController.h"
#include "client/core/MainWindowHooks.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/system/JobEvent.h"
#include "commons_clients/system/JobQueue.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "documents/capture/CommonTIFFPrinterConverter.h"
#include "documents/capture/QuorvanePrinter.h"
#include "documents/capture/ScanEngineLog.h"
#include "documents/capture/ScanEngineThread.h"
#include "documents/capture/SendRecord.h"
#include "documents/imaging/TIFFConversion.h"
#include "platform/printing/CaptureRenderer.h"
#include "platform/printing/DrawingLimits.h"
#include "platform/system/UserFolders.h"
#include "tests/client/common/FakeClientServices.h"
#include "tests/common/RunJob.h"
#include "tests/common/TestPdf.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Compose forms as plain objects whose state and calls are recorded.
class TFakeCaptureForms : public ICaptureForms
{
public:
    struct Form
    {
        TFormState state;
        QStringList attached;
        QList<TFaxFields> fields;
        bool shown = false;
        bool sent = false;
        bool keptUnsent = false;   // its send failed and it stays open
        TMailSendHooks hooks;      // of its send
        QString offeredInDoubt;    // shown as a fax that may have gone, with this Message-ID
        bool failureAsked = false; // its send tells no failure: the caller does
    };
    QHash<QObject *, Form> forms;
    QList<QObject *> created;
    TFaxSendOutcome sendResult = TFaxSendOutcome::Sent;
    QString sendFailure = QStringLiteral("554 no such number"); // the form's words of a failed send
    // The result of each send, in place of sendResult.
    std::function<TFaxSendOutcome(QObject *form)> onSend;
    // What adding the fields does beyond recording them (the real form prints the documents the
    // fields name); its result tells whether they were all attached.
    std::function<bool(QObject *form, const TFaxFields &fields)> onAddFaxFields;
    TAnswer answer = aCancel;
    QList<bool> asked; // withUnsentForms of each question

    QObject *add(TFaxClientController &controller, TFormState state = {})
    {
        auto *form = new QObject;
        forms[form].state = state;
        controller.FormCollection().AddFaxForm(form);
        return form;
    }

    bool State(QObject *form, TFormState &state) override
    {
        if (!forms.contains(form))
            return false;
        state = forms[form].state;
        return true;
    }
    void ClearPrintFlags(QObject *form, bool dragDrop, bool attachment) override
    {
        if (dragDrop)
            forms[form].state.printedFromDragDrop = false;
        if (attachment)
            forms[form].state.printedAsAttachment = false;
    }
    void Attach(QObject *form, const QString &tiffFile) override { forms[form].attached << tiffFile; }
    bool AddFaxFields(QObject *form, const TFaxFields &fields, bool) override
    {
        forms[form].fields << fields;
        return !onAddFaxFields || onAddFaxFields(form, fields);
    }
    void BringToFront(QObject *form) override { forms[form].shown = true; }
    QObject *NewForm(TFaxClientController &controller, bool) override
    {
        QObject *form = add(controller);
        created << form;
        return form;
    }
    TJobTask<TFaxSendOutcome> SendAndClose(QObject *form, bool keepUnsent, TMailSendHooks hooks,
                                           QString *failure) override
    {
        forms[form].hooks = hooks;
        const TFaxSendOutcome result = onSend ? onSend(form) : sendResult;
        forms[form].failureAsked = failure != nullptr;
        if (failure && result != TFaxSendOutcome::Sent)
            *failure = sendFailure;
        const bool sent = result == TFaxSendOutcome::Sent;
        // A send the end of the program cut off stays the job's, as the compose forms leave it.
        forms[form].keptUnsent = keepUnsent && !sent && result != TFaxSendOutcome::CutOff;
        forms[form].state.kept = forms[form].keptUnsent; // as the compose forms keep it on disk
        if (sent && hooks.endGoing)
            hooks.endGoing(QStringLiteral("{SENT}"));
        if (sent && hooks.accepted)
            hooks.accepted(); // the mail server took it
        forms[form].sent = true;
        forms[form].state.faxWasSent = true;
        co_return result;
    }
    void Show(QObject *form) override { forms[form].shown = true; }
    void OfferInDoubt(QObject *form, const QDateTime &, const QString &messageId) override
    {
        forms[form].shown = true;
        forms[form].offeredInDoubt = messageId;
    }
    TJobTask<TAnswer> AskTarget(bool withUnsentForms) override
    {
        asked << withUnsentForms;
        co_return answer;
    }
};

class ClientCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        work = sandbox.path(QStringLiteral("work/"));
        QDir().mkpath(work);
        factory->state.open = true;
        TClientControllerServices services = TestControllerServices(work, factory, dialogs);
        capture = AddCaptureServices(services, forms);
        controller = std::make_unique<TFaxClientController>(services);
        capture->SetController(controller.get());
        TErrorObject error;
        ASSERT_TRUE(controller->EnsureTransportLayer(error));
    }

    // Captured pages as the printer side delivers them: one page file and one text file per page.
    void capturedJob(const QStringList &pageTexts, QStringList &pages, QStringList &texts)
    {
        const QString folder = sandbox.path(QStringLiteral("job/"));
        QDir().mkpath(folder);
        for (qsizetype i = 0; i < pageTexts.size(); ++i) {
            QImage page(TTIFFConversion::FaxWidth, 2200, QImage::Format_RGB888);
            page.fill(Qt::white);
            const QString bmp = folder + QStringLiteral("%1.bmp").arg(i + 1);
            page.save(bmp, "BMP");
            pages << bmp;
            const QString txt = folder + QStringLiteral("%1.txt").arg(i + 1);
            qvtest::writeFile(txt, pageTexts.at(i).toUtf8());
            texts << txt;
        }
    }

    // A captured job of those pages, as the printer side hands it over, handled to its end.
    // A print of two faxes that go at once, rendered into the spool folder of the printer's
    // converter, where the capture takes it.
    void printTwoFaxesThatGoAtOnce(TCommonTIFFPrinterConverter *&converter, TCaptureJob &job)
    {
        SetNewFaxOption(1);
        converter = capture->Printer()->Converter();
        ASSERT_NE(converter, nullptr);
        const QString pdf = sandbox.path(QStringLiteral("Two.pdf"));
        ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("@@fn 0301111@@ @@ss@@ first"),
                                               QStringLiteral("@@new@@ @@fn 0302222@@ @@ss@@ second")}));
        QString error;
        ASSERT_TRUE(TCaptureRenderer::Render(pdf, converter->SpoolFolder(), QStringLiteral("Two"), job, error))
            << error.toStdString();
    }

    // The one job folder under way, copied to `copy` as a client killed now would leave it.
    QString copyTheJobFolderUnderWay(TCommonTIFFPrinterConverter *converter, const QString &copy)
    {
        const QStringList folders =
            QDir(converter->SpoolFolder()).entryList({QStringLiteral(".job-*")}, QDir::Dirs | QDir::Hidden);
        EXPECT_EQ(folders.size(), 1);
        const QString jobFolder = converter->SpoolFolder() + folders.value(0);
        EXPECT_TRUE(qvtest::copyFolder(jobFolder, copy));
        return jobFolder;
    }

    // Two faxes of one print go at once, the first with the result `firstResult`; the client is
    // killed while the second goes out: its job folder is left as it was then for the next start.
    // `beforeKill` does what happens to the second fax's form before the kill.
    void killedWhileTheSecondFaxGoes(TFaxSendOutcome firstResult, TCommonTIFFPrinterConverter *&converter,
                                     const std::function<void(QObject *)> &beforeKill = {})
    {
        TCaptureJob job;
        ASSERT_NO_FATAL_FAILURE(printTwoFaxesThatGoAtOnce(converter, job));
        QStringList sentTo;
        const QString killedState = sandbox.path(QStringLiteral("killed/"));
        QString jobFolder;
        forms->onSend = [&](QObject *form) {
            sentTo << forms->forms[form].fields.value(0).Faxnumbers;
            if (sentTo.size() == 2 && beforeKill)
                beforeKill(form);
            if (sentTo.size() == 2)
                jobFolder = copyTheJobFolderUnderWay(converter, killedState);
            return sentTo.size() == 1 ? firstResult : TFaxSendOutcome::Failed;
        };
        ASSERT_TRUE(capture->Printer()->SendTiffAndTagsToPrinterObject(job.tiffPath, job.tagsPath));
        ASSERT_TRUE(qvtest::DrainJobs());
        forms->onSend = nullptr;
        ASSERT_EQ(sentTo, (QStringList{QStringLiteral("0301111"), QStringLiteral("0302222")}));
        QDir(jobFolder).removeRecursively();
        ASSERT_TRUE(qvtest::copyFolder(killedState, jobFolder));
    }

    // The next start takes the jobs left: the numbers of the faxes it sends.
    QStringList sentAtTheNextStart(TCommonTIFFPrinterConverter *converter)
    {
        QStringList sentTo;
        forms->onSend = [&](QObject *form) {
            sentTo << forms->forms[form].fields.value(0).Faxnumbers;
            return TFaxSendOutcome::Sent;
        };
        EXPECT_EQ(converter->TakeOverLeftJobs(), 1);
        EXPECT_TRUE(qvtest::DrainJobs());
        forms->onSend = nullptr;
        return sentTo;
    }

    void printed(const QStringList &pages, const QStringList &texts, const QString &caption)
    {
        auto job = std::make_shared<TCapturedJob>();
        job->Caption = caption;
        job->Pages = pages;
        job->Texts = texts;
        capture->PrinterConvertedReady(job);
        job.reset();
        EXPECT_TRUE(qvtest::DrainJobs());
    }

    // The fax TIFFs the jobs left in the work folder, by name, with those in the folders of jobs
    // whose forms still hold them.
    QStringList workTiffs() const
    {
        QStringList names;
        QDirIterator it(work, {QStringLiteral("*.tif")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QFileInfo(it.next()).fileName();
        names.sort();
        return names;
    }
    // File names of paths in the work folder (a job's TIFFs lie in a folder of the job's own).
    QStringList namesInWork(const QStringList &paths) const
    {
        QStringList names;
        for (const QString &path : paths) {
            EXPECT_TRUE(path.startsWith(work)) << path.toStdString();
            names << QFileInfo(path).fileName();
        }
        return names;
    }

    qvtest::Sandbox sandbox;
    QString work;
    std::shared_ptr<TFakeTransportFactory> factory = std::make_shared<TFakeTransportFactory>();
    std::shared_ptr<TRecordingDialogs> dialogs = std::make_shared<TRecordingDialogs>();
    std::shared_ptr<TFakeCaptureForms> forms = std::make_shared<TFakeCaptureForms>();
    std::shared_ptr<TClientCapture> capture;
    std::unique_ptr<TFaxClientController> controller;
};

TEST(MakeConvertedTiffNameTest, NamesAreFreeAndFollowTheJob)
{
    qvtest::Sandbox sandbox;
    const QString work = sandbox.path(QStringLiteral("w/"));
    QDir().mkpath(work);
    const struct
    {
        QString caption;
        QStringList existing;
        QString expected;
    } cases[] = {
        {QStringLiteral("Letter"), {}, QStringLiteral("Letter.tif")},
        {QStringLiteral("Letter"), {QStringLiteral("Letter.tif")}, QStringLiteral("Letter_1.tif")},
        {QStringLiteral("Letter"),
         {QStringLiteral("Letter.tif"), QStringLiteral("Letter_1.tif")},
         QStringLiteral("Letter_2.tif")},
        {QStringLiteral("C:\\Docs\\Offer.doc"), {}, QStringLiteral("Offer.tif")},
        {QStringLiteral("/home/u/Q?A*B"), {}, QStringLiteral("Q_A_B.tif")},
        {QString(100, QLatin1Char('x')), {}, QString(80, QLatin1Char('x')) + QStringLiteral(".tif")},
    };
    for (const auto &c : cases) {
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        for (const QString &name : c.existing)
            qvtest::writeFile(work + name, "x");
        EXPECT_EQ(TClientCapture::MakeConvertedTiffName(work, c.caption), work + c.expected) << c.caption.toStdString();
    }
    // Past a thousand taken names the next free one still comes, never an existing file.
    qvtest::writeFile(work + QStringLiteral("Busy.tif"), "x");
    for (int n = 1; n <= 1001; ++n)
        qvtest::writeFile(work + QStringLiteral("Busy_%1.tif").arg(n), "x");
    EXPECT_EQ(TClientCapture::MakeConvertedTiffName(work, QStringLiteral("Busy")),
              work + QStringLiteral("Busy_1002.tif"));
}

TEST_F(ClientCaptureTest, TwoFaxesInOneJobGiveTwoTiffsAndTwoNewForms)
{
    SetNewFaxOption(0);
    forms->add(*controller); // an open unsent form does not take a job of two faxes
    QStringList pages, texts;
    capturedJob({QStringLiteral("@@fn 111@@"), QStringLiteral("p2"), QStringLiteral("@@new@@ @@fn 222@@"),
                 QStringLiteral("p4")},
                pages, texts);
    printed(pages, texts, QStringLiteral("Job"));

    ASSERT_EQ(forms->created.size(), 2);
    const QStringList tiffs = workTiffs();
    ASSERT_EQ(tiffs, (QStringList{QStringLiteral("Job.tif"), QStringLiteral("Job_1.tif")}));
    const QString first = forms->forms[forms->created.at(0)].attached.value(0);
    const QString second = forms->forms[forms->created.at(1)].attached.value(0);
    EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(first), 2);
    EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(second), 2);
    EXPECT_EQ(namesInWork({first, second}), tiffs);
    EXPECT_EQ(forms->forms[forms->created.at(0)].fields.value(0).Faxnumbers, QStringLiteral("111"));
    EXPECT_EQ(forms->forms[forms->created.at(1)].fields.value(0).Faxnumbers, QStringLiteral("222"));
    for (const QString &file : pages + texts)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
}

TEST_F(ClientCaptureTest, RoutingFollowsTheFormsAndTheNewFaxOption)
{
    using S = ICaptureForms::TFormState;
    const QString plain = QStringLiteral("page without commands");
    const QString numbered = QStringLiteral("@@fn 0301234@@");
    const struct
    {
        const char *name;
        int option;
        QList<S> open;
        QString text;
        ICaptureForms::TAnswer answer;
        int targetForm; // index into open, -1 a new form, -2 none
        QList<bool> asked;
    } cases[] = {
        {"no form: new", 0, {}, plain, ICaptureForms::aCancel, -1, {}},
        {"option 0 adds to the open form", 0, {S{}}, plain, ICaptureForms::aCancel, 0, {}},
        {"option 1 opens a new one", 1, {S{}}, plain, ICaptureForms::aCancel, -1, {}},
        {"sent forms do not count", 0, {S{false, false, true, 1}}, plain, ICaptureForms::aCancel, -1, {}},
        {"a fax with its own number joins no form", 0, {S{}}, numbered, ICaptureForms::aCancel, -1, {}},
        {"a fax with its own number is not asked about", 2, {S{}}, numbered, ICaptureForms::aCancel, -1, {}},
        {"a form going out takes nothing", 0, {S{false, false, false, 1, true}}, plain, ICaptureForms::aCancel, -1, {}},
        {"a form printing a dropped file takes no other print",
         0,
         {S{true, false, false, 1}},
         plain,
         ICaptureForms::aCancel,
         -1,
         {}},
        {"a form printing an attachment takes no other print",
         1,
         {S{false, true, false, 1}, S{}},
         plain,
         ICaptureForms::aCancel,
         -1,
         {}},
        {"ask, add", 2, {S{}}, plain, ICaptureForms::aYes, 0, {true}},
        {"ask, add to the one that may take it",
         2,
         {S{}, S{false, false, false, 1, true}},
         plain,
         ICaptureForms::aYes,
         0,
         {true}},
        {"ask, new", 2, {S{}}, plain, ICaptureForms::aNo, -1, {true}},
        {"ask, cancel", 2, {S{}}, plain, ICaptureForms::aCancel, -2, {true}},
        {"ask without forms, second button", 2, {}, plain, ICaptureForms::aNo, -2, {false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller->FormCollection().ClearFaxForms();
        forms->forms.clear();
        forms->created.clear();
        forms->asked.clear();
        forms->answer = c.answer;
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        SetNewFaxOption(c.option);
        QList<QObject *> open;
        for (const S &state : c.open)
            open << forms->add(*controller, state);
        QStringList pages, texts;
        capturedJob({c.text}, pages, texts);
        printed(pages, texts, QStringLiteral("Doc"));

        EXPECT_EQ(forms->asked, c.asked);
        // A fax nobody took goes with its job; one a form took stays with the form.
        EXPECT_EQ(workTiffs(), c.targetForm == -2 ? QStringList() : QStringList{QStringLiteral("Doc.tif")});
        if (c.targetForm == -1) {
            ASSERT_EQ(forms->created.size(), 1);
            EXPECT_EQ(namesInWork(forms->forms[forms->created.first()].attached), QStringList{"Doc.tif"});
            EXPECT_TRUE(forms->forms[forms->created.first()].shown);
        } else {
            EXPECT_TRUE(forms->created.isEmpty());
        }
        for (int i = 0; i < open.size(); ++i) {
            const auto &form = forms->forms[open.at(i)];
            EXPECT_EQ(form.attached.size(), i == c.targetForm ? 1 : 0) << i;
            EXPECT_EQ(form.state.printedFromDragDrop || form.state.printedAsAttachment,
                      c.open.at(i).printedFromDragDrop || c.open.at(i).printedAsAttachment)
                << i; // another print's pages leave its marks alone
        }
    }
}

TEST_F(ClientCaptureTest, AFormsPrintComesBackToItAndAnotherProgramsPrintMeanwhileDoesNot)
{
    SetNewFaxOption(0);
    const QString document = sandbox.path(QStringLiteral("Terms.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(document, {QStringLiteral("terms")}));
    // The other program's job holds the queue's turn until it is let go: its turn comes only
    // after the form's own print is done, as on a slow machine.
    const auto heldUntil = [](TJobEvent<bool> letGo) -> TJobTask<void> { co_await letGo; };
    const struct
    {
        const char *name;
        bool dropped;       // else printed as an attachment
        bool turnComesLate; // the other job is handled once the form's print is back
    } cases[] = {{"attachment", false, false},
                 {"dropped file", true, false},
                 {"attachment, handled late", false, true},
                 {"dropped file, handled late", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller->FormCollection().ClearFaxForms();
        forms->forms.clear();
        forms->created.clear();
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        // A form whose own print is done but whose mark is left, and the form that prints now.
        QObject *older = forms->add(*controller);
        QObject *printing = forms->add(*controller, {c.dropped, !c.dropped, false, 1});
        QStringList pages, texts;
        capturedJob({QStringLiteral("another program's page")}, pages, texts);
        auto other = std::make_shared<TCapturedJob>();
        other->Caption = QStringLiteral("Other");
        other->Pages = pages;
        other->Texts = texts;
        const TJobEvent<bool> letGo(true);
        if (c.turnComesLate)
            TJobQueue::Instance().Enqueue(QStringLiteral("holder"), heldUntil(letGo));
        QTimer::singleShot(0, [&] { capture->PrinterConvertedReady(std::exchange(other, nullptr)); });
        // The form waits for its own print as the real one does, while the queue goes on.
        const QString tiff =
            TJobQueue::Instance().WaitNested(QStringLiteral("test"), controller->ConvertFile(document, false));
        letGo.Set(true);
        ASSERT_TRUE(qvtest::DrainJobs());
        EXPECT_EQ(forms->forms[printing].attached, QStringList{tiff});
        // The other program's pages went where option 0 puts them: the open form that waited for
        // nothing when they arrived.
        EXPECT_EQ(namesInWork(forms->forms[older].attached), QStringList{"Other.tif"});
        EXPECT_TRUE(forms->created.isEmpty());
    }
}

TEST_F(ClientCaptureTest, WatermarkForPageOneMarksOnlyPageOne)
{
    const QString mark = sandbox.path(QStringLiteral("mark.png"));
    QImage black(400, 400, QImage::Format_RGB32);
    black.fill(Qt::black);
    ASSERT_TRUE(black.save(mark));
    SetNewFaxOption(1);
    QStringList pages, texts;
    // The watermark's pages follow its file after ";".
    capturedJob({QStringLiteral("@@wf %1;1@@ @@fn 1@@").arg(mark), QStringLiteral("two")}, pages, texts);
    printed(pages, texts, QStringLiteral("Marked"));
    ASSERT_EQ(forms->created.size(), 1);
    const QString tiff = forms->forms[forms->created.first()].attached.value(0);
    ASSERT_EQ(TTIFFConversion::GetTIFFPageCount(tiff), 2);
    const auto blackPixels = [](const QImage &page) {
        int count = 0;
        const QImage gray = page.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < gray.height(); y += 4)
            for (int x = 0; x < gray.width(); x += 4)
                count += gray.pixelColor(x, y).value() < 128;
        return count;
    };
    EXPECT_GT(blackPixels(TTIFFConversion::GetFaxTIFFAsBitmap(tiff, 1)), 100);
    EXPECT_EQ(blackPixels(TTIFFConversion::GetFaxTIFFAsBitmap(tiff, 2)), 0);
}

TEST_F(ClientCaptureTest, ConvertFileForTheTiffAloneReturnsItAndOpensNothing)
{
    const QString pdf = sandbox.path(QStringLiteral("merged-1.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("one @@fn 0301234@@"), QStringLiteral("two")}));
    const QString tiff = qvtest::RunJob(controller->ConvertFile(pdf, true, true));
    ASSERT_FALSE(tiff.isEmpty()) << dialogs->shown.join('\n').toStdString();
    EXPECT_EQ(tiff, work + QStringLiteral("merged-1.tif"));
    EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(tiff), 2);
    EXPECT_EQ(controller->ConvertedFile(), tiff);
    EXPECT_TRUE(forms->created.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(pdf));

    // Into the caller's own folder, when it names one.
    const QString folder = sandbox.path(QStringLiteral("caller/"));
    QDir().mkpath(folder);
    EXPECT_EQ(qvtest::RunJob(controller->ConvertFile(pdf, true, true, folder)),
              folder + QStringLiteral("merged-1.tif"));

    // A print of the same file for nobody in particular is routed to a form.
    const QString again = qvtest::RunJob(controller->ConvertFile(pdf, true));
    EXPECT_EQ(QFileInfo(again).fileName(), QStringLiteral("merged-1.tif"));
    EXPECT_EQ(forms->created.size(), 1);
}

TEST_F(ClientCaptureTest, ConversionsAskedForAtOnceEachGetTheirOwnPages)
{
    // Four callers at once, two of them with documents of one name: each job gets its own print's
    // pages, none waits inside another's wait and none is refused.
    const QString first = sandbox.path(QStringLiteral("d1/Same.pdf"));
    const QString second = sandbox.path(QStringLiteral("d2/Same.pdf"));
    const QString three = sandbox.path(QStringLiteral("Three.pdf"));
    const QString four = sandbox.path(QStringLiteral("Four.pdf"));
    QDir().mkpath(QFileInfo(first).path());
    QDir().mkpath(QFileInfo(second).path());
    ASSERT_TRUE(qvtest::writeTextPdf(first, {QStringLiteral("a")}));
    ASSERT_TRUE(qvtest::writeTextPdf(second, {QStringLiteral("a"), QStringLiteral("b")}));
    ASSERT_TRUE(qvtest::writeTextPdf(three, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    ASSERT_TRUE(qvtest::writeTextPdf(
        four, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    QMap<QString, QString> results;
    for (const QString &document : {first, second, three, four})
        TJobQueue::Instance().Enqueue(
            QStringLiteral("test"),
            JobThen(controller->ConvertFile(document, true, true), [&results, document](std::optional<QString> tiff) {
                results[document] = tiff.value_or(QString());
            }));
    ASSERT_TRUE(qvtest::DrainJobs());
    ASSERT_EQ(results.size(), 4);
    const QMap<QString, int> pages{{first, 1}, {second, 2}, {three, 3}, {four, 4}};
    QSet<QString> files;
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        const QString tiff = results.value(it.key());
        EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(tiff), it.value()) << it.key().toStdString();
        files << tiff;
    }
    EXPECT_EQ(files.size(), 4);
}

TEST_F(ClientCaptureTest, PrintFailuresGiveTheirMessages)
{
    const QString unknown = sandbox.path(QStringLiteral("data.xyz"));
    ASSERT_TRUE(qvtest::writeFile(unknown, "?"));
    EXPECT_EQ(qvtest::RunJob(controller->ConvertFile(unknown, true)), QString());
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown.first().endsWith(GetLanguageText(300)));

    // A document past the drawing limit, printed or a record of a mass-fax job: no fax, and why.
    TDrawingLimits::SetMaxPages(1);
    const auto restore = qScopeGuard([] { TDrawingLimits::SetMaxPages(0); });
    const QString longDocument = sandbox.path(QStringLiteral("long.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(longDocument, {QStringLiteral("one"), QStringLiteral("two")}));
    const QString pastLimit = FormatText(GetLanguageText(TClientCapture::PastDrawingLimitText),
                                         {QStringLiteral("long.pdf"), QStringLiteral("1")});
    const QString folder = sandbox.path(QStringLiteral("massfax/"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &runFolder : {QString(), folder}) {
        dialogs->shown.clear();
        EXPECT_EQ(qvtest::RunJob(controller->ConvertFile(longDocument, true, !runFolder.isEmpty(), runFolder)),
                  QString());
        ASSERT_EQ(dialogs->shown.size(), 1) << runFolder.toStdString();
        EXPECT_TRUE(dialogs->shown.first().endsWith(pastLimit)) << dialogs->shown.first().toStdString();
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.tif")}, QDir::Files).isEmpty());
    }
    EXPECT_TRUE(forms->created.isEmpty());

    // Without a printer nothing is printed and the box says so.
    dialogs->shown.clear();
    TErrorObject error;
    capture->Printer()->SetPortLookup([](const QString &) { return QStringLiteral("LPT1:"); });
    capture->Printer()->PrinterInit(error);
    EXPECT_EQ(qvtest::RunJob(controller->ConvertFile(unknown, true)), QString());
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown.first().endsWith(GetLanguageText(242)));
}

TEST_F(ClientCaptureTest, ScanJobsReturnTheImmediateSendResult)
{
    InitScanEngineLog(sandbox.path(QStringLiteral("error")), 2);
    const QString sendNow = sandbox.path(QStringLiteral("now.pdf"));
    const QString later = sandbox.path(QStringLiteral("later.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(sendNow, {QStringLiteral("@@fn 0301234@@ @@ss@@")}));
    ASSERT_TRUE(qvtest::writeTextPdf(later, {QStringLiteral("@@fn 0301234@@")}));
    forms->sendResult = TFaxSendOutcome::Sent;
    EXPECT_EQ(qvtest::RunJob(capture->SendFaxDocument(*controller, sendNow)), TFaxSendOutcome::Sent);
    ASSERT_EQ(forms->created.size(), 1);
    EXPECT_TRUE(forms->forms[forms->created.first()].sent);
    EXPECT_TRUE(workTiffs().isEmpty()); // the sent fax's TIFF is gone

    // Shown in a form instead: neither sent nor failed (the file is not set aside as an error), and
    // the log says why, also right after a successful send.
    EXPECT_EQ(qvtest::RunJob(capture->SendFaxDocument(*controller, later)), TFaxSendOutcome::OpenedForEditing);
    EXPECT_TRUE(qvtest::readFile(ScanEngineLogFile()).contains(GetLanguageText(309).toUtf8()));
    forms->sendResult = TFaxSendOutcome::Failed;
    EXPECT_EQ(qvtest::RunJob(capture->SendFaxDocument(*controller, sendNow)), TFaxSendOutcome::Failed);
}

// A scan file whose fax the server refused goes to the error folder: the person is told once, by
// the scan file's balloon, with the file, the number, the server's words and the folder (the form
// says nothing itself), and the scan engine gets the same reason for its log.
TEST_F(ClientCaptureTest, ARefusedScanFileIsToldWithItsFileNumberReasonAndFolder)
{
    InitScanEngineLog(sandbox.path(QStringLiteral("error")), 2);
    const QString scanned = sandbox.path(QStringLiteral("refused.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(scanned, {QStringLiteral("@@fn 0309999@@ @@ss@@ scanned")}));
    forms->sendResult = TFaxSendOutcome::Failed;
    QStringList balloons;
    TMainWindowHooks::SetBalloon(
        [&](const QString &title, const QString &text, bool) { balloons << title + '|' + text; });
    const auto resetBalloon = qScopeGuard([] { TMainWindowHooks::SetBalloon(nullptr); });
    QString reason;
    EXPECT_EQ(qvtest::RunJob(capture->SendFaxDocument(*controller, scanned, &reason)), TFaxSendOutcome::Failed);
    ASSERT_EQ(forms->created.size(), 1);
    EXPECT_TRUE(forms->forms[forms->created.first()].failureAsked);
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_TRUE(balloons[0].startsWith(GetLanguageText(TClientCapture::ScanFileSetAsideCaption) + '|'));
    for (const QString &part : {scanned, QStringLiteral("0309999"), forms->sendFailure, sandbox.path("error")})
        EXPECT_TRUE(balloons[0].contains(part)) << part.toStdString() << " in " << balloons[0].toStdString();
    EXPECT_EQ(reason, FormatText(GetLanguageText(TClientCapture::ScanFileNumberText),
                                 {QStringLiteral("0309999"), forms->sendFailure}));
}

// The scan engine waits for the answer of every file it handed over: a quit that drops a file's job
// before it started says it was cut off, so that the file waits for the next start.
TEST_F(ClientCaptureTest, AScanFileWhoseJobTheQuitDropsUnstartedIsToldCutOff)
{
    InitScanEngineLog(sandbox.path(QStringLiteral("error")), 2);
    const QString scanned = sandbox.path(QStringLiteral("scanned.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(scanned, {QStringLiteral("@@fn 0301234@@ @@ss@@")}));
    QList<TFaxSendOutcome> told;
    capture->SendFaxDocument(scanned, [&told](TFaxSendOutcome result, const QString &) { told << result; });
    EventServingWait::CancelAll();
    EXPECT_TRUE(TJobQueue::Instance().Drain(10000));
    EventServingWait::Resume();
    EXPECT_EQ(told, QList<TFaxSendOutcome>{TFaxSendOutcome::CutOff});
    EXPECT_TRUE(forms->created.isEmpty());
}

TEST_F(ClientCaptureTest, AnImmediateSendThatFailsKeepsThePrintedFaxWithItsPages)
{
    SetNewFaxOption(1);
    forms->sendResult = TFaxSendOutcome::Failed;
    QStringList pages, texts;
    capturedJob({QStringLiteral("@@fn 0301234@@ @@ss@@")}, pages, texts);
    printed(pages, texts, QStringLiteral("Order"));
    ASSERT_EQ(forms->created.size(), 1);
    EXPECT_TRUE(forms->forms[forms->created.first()].keptUnsent);
    EXPECT_EQ(workTiffs(), QStringList{QStringLiteral("Order.tif")});
}

TEST_F(ClientCaptureTest, PclTagLinesBecomeTagsAndTheRestIsCopiedByteForByte)
{
    static const char raw[] = "\x1b"
                              "E\x1b&l0O binary \r\n\x00\xff data";
    const QByteArray pclData(raw, sizeof raw - 1);
    const struct
    {
        const char *name;
        QByteArray file;
        QByteArray rest;
    } cases[] = {
        {"CR LF tags", "@@NUMMER 0301234@@\r\n@@BETREFF Hello@@\r\n" + pclData, pclData},
        {"LF tags", "@@NUMMER 0301234@@\n@@BETREFF Hello@@\n" + pclData, pclData},
        {"no tags", pclData, pclData},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = sandbox.path(QStringLiteral("job.PCL"));
        ASSERT_TRUE(qvtest::writeFile(file, c.file));
        capture->SetPclConverter(QStringLiteral("/nonexistent/pcl-to-pdf"));
        const TClientCapture::TPclParts parts = capture->ConvertPclToPdf(file, work);
        EXPECT_EQ(qvtest::readFile(parts.pclRest), c.rest);
        EXPECT_TRUE(parts.pdfFile.isEmpty());
        EXPECT_TRUE(QFileInfo(parts.tagsFile).isFile());
        const QByteArray tags = qvtest::readFile(parts.tagsFile);
        EXPECT_EQ(tags.contains("0301234"), c.rest.size() != c.file.size());
        for (const QString &temp : {parts.pclRest, parts.tagsFile})
            QFile::remove(temp);
    }
    // Through ConvertFile the temporary files are gone afterwards.
    const QString file = sandbox.path(QStringLiteral("print.pcl"));
    ASSERT_TRUE(qvtest::writeFile(file, "@@NUMMER 0301234@@\r\n" + pclData));
    const QString tiff = qvtest::RunJob(controller->ConvertFile(file, false, true));
    EXPECT_TRUE(QDir(work).entryList({QStringLiteral("pcl*")}, QDir::Files).isEmpty());
    // The tags are printed too; a caller that wants the TIFF alone is left no TIFF of them.
    EXPECT_EQ(workTiffs(), tiff.isEmpty() ? QStringList() : QStringList{QFileInfo(tiff).fileName()});
}

TEST_F(ClientCaptureTest, AJobPrintedElsewhereDuringAConversionIsRoutedAsAPrintOfItsOwn)
{
    InitScanEngineLog(sandbox.path(QStringLiteral("error")), 2);
    SetNewFaxOption(1);
    const QString scanFile = sandbox.path(QStringLiteral("scan.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(scanFile, {QStringLiteral("@@fn 0301234@@ scanned")}));
    const QString document = sandbox.path(QStringLiteral("Merged.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(document, {QStringLiteral("one"), QStringLiteral("two")}));
    forms->sendResult = TFaxSendOutcome::Sent;
    const struct
    {
        const char *name;
        bool scanJob; // else a caller that wants the TIFF alone (mass fax)
    } cases[] = {{"scan job", true}, {"tiff only", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller->FormCollection().ClearFaxForms();
        forms->forms.clear();
        forms->created.clear();
        // Another program's document, which asks to be sent at once, arrives while the
        // conversion waits for its own pages.
        QStringList pages, texts;
        capturedJob({QStringLiteral("@@fn 0309999@@ @@ss@@ other program")}, pages, texts);
        auto other = std::make_shared<TCapturedJob>();
        other->Caption = QStringLiteral("Other");
        other->Pages = pages;
        other->Texts = texts;
        QTimer::singleShot(0, [&] { capture->PrinterConvertedReady(std::exchange(other, nullptr)); });
        QObject *foreignForm = nullptr;
        if (c.scanJob) {
            // The scan file has no send command: it opens for editing, it was not sent.
            EXPECT_EQ(qvtest::RunJob(capture->SendFaxDocument(*controller, scanFile)),
                      TFaxSendOutcome::OpenedForEditing);
        } else {
            const QString tiff = qvtest::RunJob(controller->ConvertFile(document, true, true));
            EXPECT_EQ(QFileInfo(tiff).fileName(), QStringLiteral("Merged.tif"));
            EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(tiff), 2);
        }
        ASSERT_TRUE(qvtest::DrainJobs());
        // The other program's job went its own way: a form of its own, sent as it asked.
        for (QObject *form : forms->created)
            if (!forms->forms[form].fields.isEmpty() &&
                forms->forms[form].fields.first().Faxnumbers == QStringLiteral("0309999"))
                foreignForm = form;
        ASSERT_NE(foreignForm, nullptr);
        EXPECT_TRUE(forms->forms[foreignForm].sent);
        EXPECT_EQ(forms->forms[foreignForm].attached.size(), 1);
        if (c.scanJob) {
            ASSERT_EQ(forms->created.size(), 2);
            QObject *scanForm = forms->created.at(0) == foreignForm ? forms->created.at(1) : forms->created.at(0);
            EXPECT_EQ(forms->forms[scanForm].fields.value(0).Faxnumbers, QStringLiteral("0301234"));
            EXPECT_FALSE(forms->forms[scanForm].sent);
            EXPECT_TRUE(forms->forms[scanForm].shown);
        } else {
            EXPECT_EQ(forms->created.size(), 1);
        }
    }
}

TEST_F(ClientCaptureTest, DocumentsNamedByAPrintedJobAreConvertedAndAMissingOneStopsTheSend)
{
    SetNewFaxOption(1);
    const QString attachment = sandbox.path(QStringLiteral("Terms.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(attachment, {QStringLiteral("terms 1"), QStringLiteral("terms 2")}));
    const QString missing = sandbox.path(QStringLiteral("Gone.pdf"));
    // As the compose form does: each named document is printed and comes back into the form. The
    // missing one was there when the job named it and is gone when it is printed.
    forms->onAddFaxFields = [&](QObject *form, const TFaxFields &fields) {
        QFile::remove(missing);
        bool complete = true;
        for (const QString &file : fields.AdditionalFiles) {
            forms->forms[form].state.printedAsAttachment = true;
            // The form waits for its print as the real one does.
            complete = !TJobQueue::Instance()
                            .WaitNested(QStringLiteral("test"), controller->ConvertFile(file, false))
                            .isEmpty() &&
                       complete;
        }
        return complete;
    };
    const struct
    {
        const char *name;
        QString named;
        bool sent;
        int attached;
    } cases[] = {{"converted while the job is handled", attachment, true, 2}, {"failed attachment", missing, false, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller->FormCollection().ClearFaxForms();
        forms->forms.clear();
        forms->created.clear();
        dialogs->shown.clear();
        ASSERT_TRUE(qvtest::writeTextPdf(missing, {QStringLiteral("soon gone")}));
        const QString letter = sandbox.path(QStringLiteral("Letter.pdf"));
        ASSERT_TRUE(qvtest::writeTextPdf(letter, {QStringLiteral("@@fn 0301234@@ @@ss@@\n@@af %1@@").arg(c.named)}));
        qvtest::RunJob(controller->ConvertFile(letter, true));
        ASSERT_EQ(forms->created.size(), 1);
        const auto &form = forms->forms[forms->created.first()];
        EXPECT_EQ(form.attached.size(), c.attached) << form.attached.join(' ').toStdString();
        EXPECT_EQ(form.sent, c.sent);
        EXPECT_EQ(dialogs->shown.join('\n').contains(GetLanguageText(TClientCapture::AttachmentMissingText)), !c.sent)
            << dialogs->shown.join('\n').toStdString();
        if (!c.sent) {
            EXPECT_TRUE(form.shown); // left open for the user
        }
    }
}

TEST_F(ClientCaptureTest, AFaxWhoseNamedDocumentIsRefusedIsNotSentAndTheUserIsToldWhich)
{
    SetNewFaxOption(1);
    // Anyone may change this one (as another user's file, it is not the user's to send).
    const QString open = sandbox.path(QStringLiteral("Shared.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(open, {QStringLiteral("shared")}));
    ASSERT_TRUE(QFile::setPermissions(open, QFile::permissions(open) | QFile::WriteOther));
    const QString missing = sandbox.path(QStringLiteral("Never.pdf"));
    const struct
    {
        const char *name;
        QString named;
        const char *reason;
    } cases[] = {{"refused", open, "another user can change it"}, {"missing", missing, "no such file"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller->FormCollection().ClearFaxForms();
        forms->forms.clear();
        forms->created.clear();
        dialogs->shown.clear();
        const QString letter = sandbox.path(QStringLiteral("Letter.pdf"));
        ASSERT_TRUE(qvtest::writeTextPdf(letter, {QStringLiteral("@@fn 0301234@@ @@ss@@\n@@af %1@@").arg(c.named)}));
        qvtest::RunJob(controller->ConvertFile(letter, true));
        ASSERT_EQ(forms->created.size(), 1);
        const auto &form = forms->forms[forms->created.first()];
        EXPECT_FALSE(form.sent);
        EXPECT_TRUE(form.shown); // left open for the user
        const QString told = dialogs->shown.join('\n');
        EXPECT_TRUE(told.contains(c.named) && told.contains(QLatin1String(c.reason))) << told.toStdString();
    }
}

TEST_F(ClientCaptureTest, AWorkFolderOthersHoldGetsNoFaxAndThePagesWaitForTheNextStart)
{
    SetNewFaxOption(1);
    // The real work folder, below the per-user temp folder; others may enter that one, as when
    // another user made it first.
    const QString temp = UserFolders::UserTempFolder();
    ASSERT_FALSE(temp.isEmpty());
    ASSERT_TRUE(
        QFile::setPermissions(temp, QFile::permissions(temp) | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    EXPECT_EQ(GetWorkTempFolder(), QString());
    controller.reset();
    TClientControllerServices services = TestControllerServices(work, factory, dialogs);
    services.GetWorkTempFolder = [] { return GetWorkTempFolder(); };
    capture = AddCaptureServices(services, forms);
    controller = std::make_unique<TFaxClientController>(services);
    capture->SetController(controller.get());
    TErrorObject transportError;
    ASSERT_TRUE(controller->EnsureTransportLayer(transportError));
    const QString cwd = sandbox.path(QStringLiteral("cwd/"));
    QDir().mkpath(cwd);
    const QString before = QDir::currentPath();
    QDir::setCurrent(cwd);

    TCommonTIFFPrinterConverter *converter = capture->Printer()->Converter();
    ASSERT_NE(converter, nullptr);
    const QString pdf = sandbox.path(QStringLiteral("Letter.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("@@fn 0301234@@"), QStringLiteral("two")}));
    TCaptureJob job;
    QString error;
    ASSERT_TRUE(TCaptureRenderer::Render(pdf, converter->SpoolFolder(), QStringLiteral("Letter"), job, error))
        << error.toStdString();
    // Printed by another program: these pages are all there is of the document.
    ASSERT_TRUE(capture->Printer()->SendTiffAndTagsToPrinterObject(job.tiffPath, job.tagsPath));
    ASSERT_TRUE(qvtest::DrainJobs());
    QDir::setCurrent(before);
    EXPECT_TRUE(QDir(cwd).entryList(QDir::Files).isEmpty()) << QDir(cwd).entryList().join(' ').toStdString();
    EXPECT_TRUE(forms->created.isEmpty());
    const QString told = dialogs->shown.join('\n');
    EXPECT_TRUE(told.contains(QStringLiteral("open to other users")) && told.contains(converter->SpoolFolder()))
        << told.toStdString();

    // Once the folder is the user's own again, the next start takes the pages up.
    ASSERT_TRUE(QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_EQ(converter->TakeOverLeftJobs(), 1);
    ASSERT_TRUE(qvtest::DrainJobs());
    ASSERT_EQ(forms->created.size(), 1);
    const QStringList attached = forms->forms[forms->created.first()].attached;
    ASSERT_EQ(attached.size(), 1);
    EXPECT_TRUE(attached.first().startsWith(GetWorkTempFolder())) << attached.first().toStdString();
    EXPECT_EQ(QFileInfo(attached.first()).fileName(), QStringLiteral("Letter.tif"));
    EXPECT_EQ(TTIFFConversion::GetTIFFPageCount(attached.first()), 2);
}

// The record of a scan file as a run of the program that has ended left it.
void recordOfAnEarlierRun(const QString &scanFile)
{
    const QString path = TSendRecord::ForScanFile(scanFile).Path();
    QByteArray text = qvtest::readFile(path);
    const qsizetype run = text.indexOf("run=");
    ASSERT_GE(run, 0) << text.constData();
    text.replace(run, text.indexOf('\n', run) - run, "run=earlier");
    ASSERT_TRUE(qvtest::writeFile(path, text));
}

TEST_F(ClientCaptureTest, AfterACrashOnlyTheFaxesTheMailServerHadNotTakenGoOut)
{
    // The server takes the first fax; the client is killed while the second goes out.
    TCommonTIFFPrinterConverter *converter = nullptr;
    ASSERT_NO_FATAL_FAILURE(killedWhileTheSecondFaxGoes(TFaxSendOutcome::Sent, converter));
    EXPECT_EQ(sentAtTheNextStart(converter), QStringList{QStringLiteral("0302222")});
    EXPECT_TRUE(
        QDir(converter->SpoolFolder()).entryList({QStringLiteral(".job-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
}

// A refused fax whose form the user was shown keeps it on disk; the client is killed while the
// job's next fax goes out: the next start sends that one and leaves the kept one to the user.
TEST_F(ClientCaptureTest, AFaxKeptForTheUserIsLeftAloneByTheNextStart)
{
    TCommonTIFFPrinterConverter *converter = nullptr;
    ASSERT_NO_FATAL_FAILURE(killedWhileTheSecondFaxGoes(TFaxSendOutcome::Failed, converter));
    EXPECT_TRUE(forms->forms[forms->created.first()].keptUnsent);
    forms->created.clear();
    EXPECT_EQ(sentAtTheNextStart(converter), QStringList{QStringLiteral("0302222")});
    EXPECT_EQ(forms->created.size(), 1);
}

TEST_F(ClientCaptureTest, AScanFileWhoseFaxWentOutBeforeACrashIsDoneWithoutSendingAgain)
{
    InitScanEngineLog(sandbox.path(QStringLiteral("error")), 2);
    const QString scanned = sandbox.path(QStringLiteral("order.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(scanned, {QStringLiteral("@@fn 0308105@@ @@ss@@ scanned")}));
    forms->sendResult = TFaxSendOutcome::Sent;
    EXPECT_EQ(qvtest::RunJob(capture->SendFaxDocument(*controller, scanned)), TFaxSendOutcome::Sent);
    ASSERT_EQ(forms->created.size(), 1);
    // The client was killed before the scan engine removed the file: the next start finds it.
    recordOfAnEarlierRun(scanned);
    forms->created.clear();
    EXPECT_EQ(qvtest::RunJob(capture->SendFaxDocument(*controller, scanned)), TFaxSendOutcome::Sent);
    EXPECT_TRUE(forms->created.isEmpty());
    EXPECT_TRUE(qvtest::readFile(ScanEngineLogFile())
                    .contains(FormatText(GetLanguageText(TClientCapture::ScanFileSentBeforeText), {scanned}).toUtf8()));
    // One that it had not sent goes out then.
    const QString unsent = sandbox.path(QStringLiteral("unsent.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(unsent, {QStringLiteral("@@fn 0308106@@ @@ss@@ scanned")}));
    forms->sendResult = TFaxSendOutcome::Failed;
    EXPECT_EQ(qvtest::RunJob(capture->SendFaxDocument(*controller, unsent)), TFaxSendOutcome::Failed);
    recordOfAnEarlierRun(unsent);
    forms->sendResult = TFaxSendOutcome::Sent;
    EXPECT_EQ(qvtest::RunJob(capture->SendFaxDocument(*controller, unsent)), TFaxSendOutcome::Sent);
    ASSERT_EQ(forms->created.size(), 2);
    EXPECT_TRUE(forms->forms[forms->created.last()].sent);
}

// The end of a fax's mail had gone to the server when the client was killed, and the server's
// answer was not recorded: the next start does not send it on its own. A print opens for the user
// with a notice, to go again with the Message-ID it had; a scan file fails (to the error folder).
TEST_F(ClientCaptureTest, AFaxWhoseEndWentToTheServerBeforeACrashIsShownNotSentAgain)
{
    TCommonTIFFPrinterConverter *converter = nullptr;
    ASSERT_NO_FATAL_FAILURE(killedWhileTheSecondFaxGoes(TFaxSendOutcome::Sent, converter, [&](QObject *form) {
        // The end of the second fax's mail goes to the server; then the client is killed.
        forms->forms[form].hooks.endGoing(QStringLiteral("{IN-DOUBT}"));
    }));

    // The next start.
    forms->created.clear();
    dialogs->shown.clear();
    EXPECT_TRUE(sentAtTheNextStart(converter).isEmpty());
    ASSERT_EQ(forms->created.size(), 1);
    const TFakeCaptureForms::Form offered = forms->forms[forms->created.first()];
    EXPECT_EQ(offered.offeredInDoubt, QStringLiteral("{IN-DOUBT}"));
    EXPECT_EQ(offered.fields.value(0).Faxnumbers, QStringLiteral("0302222"));
    EXPECT_FALSE(offered.fields.value(0).SendFaxEmmidiatelly); // only the user sends it
    EXPECT_EQ(offered.attached.size(), 1);
    // a warning, not an error
    const QString notice = InDoubtNotice::Caption() + '|' +
                           GetLanguageText(InDoubtNotice::kMayHaveBeenSent).section(QStringLiteral("%s"), 0, 0);
    EXPECT_TRUE(dialogs->shown.join('\n').contains(notice)) << dialogs->shown.join('\n').toStdString();
    EXPECT_TRUE(
        QDir(converter->SpoolFolder()).entryList({QStringLiteral(".job-*")}, QDir::Dirs | QDir::Hidden).isEmpty());

    // A scan file: nobody is there to decide, it fails with its log line.
    InitScanEngineLog(sandbox.path(QStringLiteral("error")), 2);
    const QString scanned = sandbox.path(QStringLiteral("order.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(scanned, {QStringLiteral("@@fn 0308107@@ @@ss@@ scanned")}));
    forms->onSend = [&](QObject *form) {
        forms->forms[form].hooks.endGoing(QStringLiteral("{SCAN-IN-DOUBT}"));
        return TFaxSendOutcome::Failed;
    };
    EXPECT_NE(qvtest::RunJob(capture->SendFaxDocument(*controller, scanned)), TFaxSendOutcome::Sent);
    recordOfAnEarlierRun(scanned);
    forms->created.clear();
    forms->onSend = nullptr;
    forms->sendResult = TFaxSendOutcome::Sent;
    // the person sees it go aside: the file, why, and the error folder, in a balloon that waits for nobody
    QStringList balloons;
    TMainWindowHooks::SetBalloon([&](const QString &title, const QString &text, bool error) {
        balloons << title + '|' + text + '|' + (error ? "error" : "");
    });
    EXPECT_EQ(qvtest::RunJob(capture->SendFaxDocument(*controller, scanned)), TFaxSendOutcome::InDoubt);
    TMainWindowHooks::SetBalloon(nullptr);
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_TRUE(balloons[0].startsWith(GetLanguageText(TClientCapture::ScanFileSetAsideCaption) + '|'));
    for (const QString &part : {scanned, GetLanguageText(InDoubtNotice::kHowToCheck), sandbox.path("error")})
        EXPECT_TRUE(balloons[0].contains(part)) << part.toStdString() << " in " << balloons[0].toStdString();
    EXPECT_TRUE(forms->created.isEmpty());
    const QByteArray log = qvtest::readFile(ScanEngineLogFile());
    EXPECT_TRUE(log.contains(GetLanguageText(InDoubtNotice::kHowToCheck).toUtf8())) << log.constData();
    EXPECT_TRUE(
        log.contains(GetLanguageText(InDoubtNotice::kScanFileLogLine).section(QStringLiteral("%s"), 0, 0).toUtf8()))
        << log.constData();
    EXPECT_TRUE(log.contains(scanned.toUtf8()));
}

// A document another program hands over (the pipe's print) has no other copy here: whenever the
// end of the program cuts its print off, the document or its pages wait for the next start, which
// sends the fax once, or offers it when the end of its mail had gone to the server.
TEST_F(ClientCaptureTest, AHandedOverDocumentCutOffByTheEndOfTheProgramGoesOnceAtTheNextStart)
{
    SetNewFaxOption(1);
    TQuorvanePrinter *printer = capture->Printer();
    const QString pdf = sandbox.path(QStringLiteral("Handed.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("@@fn 0301111@@ @@ss@@ handed over")}));
    enum Moment { BeforeItsPages, BeforeItsEnd, AfterItsEnd };
    const struct
    {
        const char *name;
        Moment moment;
    } cases[] = {{"while its pages are drawn", BeforeItsPages},
                 {"while its mail goes, before its end", BeforeItsEnd},
                 {"after the end of its mail went", AfterItsEnd}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        forms->created.clear();
        forms->onSend = [&](QObject *form) {
            if (c.moment == AfterItsEnd)
                forms->forms[form].hooks.endGoing(QStringLiteral("{CUT-OFF}"));
            EventServingWait::CancelAll();
            return TFaxSendOutcome::CutOff; // as a form answers a send the quit ended
        };
        std::optional<QString> converted;
        TJobQueue::Instance().Enqueue(
            QStringLiteral("pipe PrintFile"),
            JobThen(capture->ConvertFile(*controller, pdf, true),
                    [&](std::optional<QString> result) { converted = result.value_or(QStringLiteral("dropped")); }));
        if (c.moment == BeforeItsPages) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return printer->Converter()->IsPrinting(); }, 10000));
            EventServingWait::CancelAll();
        }
        EXPECT_TRUE(qvtest::DrainJobs());
        // The program ends, and its printer with whatever it was drawing.
        TErrorObject error;
        printer->PrinterDeInit(error);
        EventServingWait::Resume();
        EXPECT_EQ(converted, QString()); // no fax was made of it

        // The next start.
        forms->created.clear();
        ASSERT_TRUE(printer->PrinterInit(error)) << error.FErrorMessage.toStdString();
        TCommonTIFFPrinterConverter *converter = printer->Converter();
        ASSERT_NE(converter, nullptr);
        QStringList sentTo;
        forms->onSend = [&](QObject *form) {
            sentTo << forms->forms[form].fields.value(0).Faxnumbers;
            return TFaxSendOutcome::Sent;
        };
        EXPECT_EQ(converter->TakeOverLeftJobs(), 1);
        const auto jobFolders = [&] {
            return QDir(converter->SpoolFolder()).entryList({QStringLiteral(".job-*")}, QDir::Dirs | QDir::Hidden);
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !converter->IsPrinting() && jobFolders().isEmpty(); }, 60000))
            << jobFolders().join(' ').toStdString();
        EXPECT_TRUE(qvtest::DrainJobs());
        forms->onSend = nullptr;
        if (c.moment == AfterItsEnd) {
            EXPECT_TRUE(sentTo.isEmpty());
            ASSERT_EQ(forms->created.size(), 1);
            EXPECT_EQ(forms->forms[forms->created.first()].offeredInDoubt, QStringLiteral("{CUT-OFF}"));
        } else {
            EXPECT_EQ(sentTo, QStringList{QStringLiteral("0301111")});
        }
    }
}

TEST(RunProcessAndWaitTest, ExitCodeDecidesAndAHangingProgramIsKilled)
{
    EXPECT_TRUE(TClientCapture::RunProcessAndWait(QStringLiteral("true"), {}));
    EXPECT_FALSE(TClientCapture::RunProcessAndWait(QStringLiteral("false"), {}));
    EXPECT_FALSE(TClientCapture::RunProcessAndWait(QStringLiteral("/nonexistent/program"), {}));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(TClientCapture::RunProcessAndWait(QStringLiteral("sleep"), {QStringLiteral("30")}, 300));
    EXPECT_LT(timer.elapsed(), 10000);
}

} // namespace
