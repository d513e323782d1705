/*
 * Drives TFaxClientController against a fake transport factory and a recording dialog sink. It
 * covers building, reconnecting and replacing the transport layer, sending mass faxes through
 * SendFaxEx, reading job files from the work folder, listing jobs left by a killed run, and
 * opening compose, journal and scan-engine parts. Each test gets a sandbox with a work folder. A
 * mass fax becomes one mail whose body is the order text, which orderOf parses back for the
 * checks, and RunJob yields each send's result: 1 sent, -1 refused, -1000 for a missing or
 * unconverted attachment.
 */
#include "client/core/FaxClientController.h"
#include "client/core/MainWindowHooks.h"
#include "client/core/MassFaxJobRecord.h"
#include "client/gui/compose/FaxForm.h"
#include "client/ipc/WindowMessages.h"
#include "commons_clients/records/FaxEx.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "documents/capture/SendRecord.h"
#include "documents/ordertext/FaxMessageConverter.h"
#include "tests/client/common/FakeClientServices.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/RunJob.h"
#include "tests/common/TestSupport.h"
#include "transports/core/MailSendOutcome.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class ControllerTest : public ::testing::Test
{
protected:
    ControllerTest()
    {
        work = sandbox.path("work/");
        QDir().mkpath(work);
        // Starts closed, so a controller's first use of the transport has to connect.
        factory->state.open = false;
    }

    // Controllers built here share the factory and the dialogs, so their counters and recorded
    // dialogs add up within a test.
    std::unique_ptr<TFaxClientController> makeController()
    {
        return std::make_unique<TFaxClientController>(TestControllerServices(work, factory, dialogs));
    }

    QString writeAttachment(const QString &path, const QByteArray &bytes)
    {
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value; the path comes back even when writing failed.
        EXPECT_TRUE(qvtest::writeFile(path, bytes));
        return path;
    }

    qvtest::Sandbox sandbox;
    QString work;
    std::shared_ptr<TFakeTransportFactory> factory = std::make_shared<TFakeTransportFactory>();
    std::shared_ptr<TRecordingDialogs> dialogs = std::make_shared<TRecordingDialogs>();
};

// Reads the order text carried in a mail's body back into its fields.
TFaxMessageConverter orderOf(const TMailObject &mail)
{
    TFaxMessageConverter order;
    order.Parse(mail.BodyText);
    return order;
}

} // namespace

// The layer is created once. An open connection is reused without connecting, and a dropped one is
// reconnected on the same layer, giving 2 connects but still 1 creation.
TEST_F(ControllerTest, EnsureTransportLayerCreatesOnceAndReconnectsAClosedConnection)
{
    auto controller = makeController();
    EXPECT_EQ(controller->TransportLayer(), nullptr);
    TErrorObject error;
    ASSERT_TRUE(controller->EnsureTransportLayer(error));
    EXPECT_EQ(factory->created, 1);
    EXPECT_EQ(factory->state.connects, 1);
    ASSERT_TRUE(controller->EnsureTransportLayer(error));
    EXPECT_EQ(factory->state.connects, 1);
    factory->state.open = false; // the server dropped the connection
    ASSERT_TRUE(controller->EnsureTransportLayer(error));
    EXPECT_EQ(factory->state.connects, 2);
    EXPECT_EQ(factory->created, 1);
}

// When creating fails, the factory's message reaches the caller and the connection is not ready.
// When only connecting fails, GetTransportLayer returns false but still hands out a layer, and
// NewFax shows the reason as a dialog recorded as the language text, a bar and the message.
TEST_F(ControllerTest, TransportFailuresAreReported)
{
    factory->createFails = true;
    auto controller = makeController();
    TErrorObject error;
    EXPECT_FALSE(controller->EnsureTransportLayer(error));
    EXPECT_EQ(error.FErrorMessage, "no such account type");
    EXPECT_FALSE(controller->IsConnectionReady());

    factory->createFails = false;
    factory->state.connectSucceeds = false;
    IClientTransport *layer = nullptr;
    TErrorObject second;
    EXPECT_FALSE(controller->GetTransportLayer(layer, second));
    EXPECT_NE(layer, nullptr); // handed out also when the connection failed
    controller->NewFax();
    EXPECT_EQ(dialogs->shown, QStringList{GetLanguageText(218) + "|no connection"});
}

TEST_F(ControllerTest, ChangeTransportIsRefusedWhileAComposeFormIsOpen)
{
    auto controller = makeController();
    TErrorObject error;
    ASSERT_TRUE(controller->EnsureTransportLayer(error));
    IClientTransport *before = controller->TransportLayer();
    // Any registered compose form counts as open; ClearAllForms below removes it again.
    controller->FormCollection().AddFaxForm(new QWidget);
    TErrorObject refused;
    // Refused with critical text 194; the layer is kept and the factory is not asked for a change.
    EXPECT_FALSE(controller->ChangeTransport(refused));
    EXPECT_EQ(refused.FErrorMessage, GetLanguageText(194));
    EXPECT_EQ(refused.FErrorLevel, elCritical);
    EXPECT_EQ(controller->TransportLayer(), before);
    EXPECT_EQ(factory->changed, 0);

    controller->ClearAllForms();
    TErrorObject allowed;
    EXPECT_TRUE(controller->ChangeTransport(allowed));
    EXPECT_EQ(factory->changed, 1);
}

// Corrected credentials while a fax window or a send holds the layer: the layer stays (what holds
// it is not freed) and signs in again; a layer nobody holds is made anew as before.
TEST_F(ControllerTest, RenewedSignInKeepsAHeldLayerAndReplacesAFreeOne)
{
    auto controller = makeController();
    TErrorObject error;
    factory->state.connectSucceeds = false;
    EXPECT_FALSE(controller->EnsureTransportLayer(error));
    IClientTransport *held = controller->TransportLayer();
    ASSERT_NE(held, nullptr);
    const int connectsBefore = factory->state.connects;
    factory->state.connectSucceeds = true;

    controller->FormCollection().AddFaxForm(new QWidget);
    TErrorObject renewed;
    EXPECT_TRUE(controller->RenewSignIn(renewed)) << renewed.FErrorMessage.toStdString();
    EXPECT_EQ(controller->TransportLayer(), held);
    EXPECT_EQ(factory->changed, 0);
    EXPECT_EQ(factory->state.connects, connectsBefore + 1);
    EXPECT_TRUE(controller->IsConnectionReady());

    controller->ClearAllForms();
    // A transport use held by a send protects the layer just as an open form does.
    controller->AcquireTransportUse();
    EXPECT_TRUE(controller->RenewSignIn(renewed));
    EXPECT_EQ(controller->TransportLayer(), held);
    EXPECT_EQ(factory->changed, 0);
    controller->ReleaseTransportUse();

    // Neither a form nor a use holds the layer now, so it is replaced.
    EXPECT_TRUE(controller->RenewSignIn(renewed));
    EXPECT_EQ(factory->changed, 1);
}

TEST_F(ControllerTest, ExtensionsWithoutTheFaxServerAreEmptyAndTheClientConverts)
{
    // A file of that name lying in the work folder is not read.
    qvtest::writeFile(work + "Extensions.xml", "<DATAPACKET><ROWDATA><ROW extension=\".doc\"/></ROWDATA></DATAPACKET>");
    auto controller = makeController();
    // Set to false first, so the check below shows LoadExtensions turning client conversion back
    // on.
    controller->SetTiffSupport(false);
    controller->LoadExtensions();
    EXPECT_TRUE(controller->ExtensionsList().isEmpty());
    EXPECT_TRUE(controller->TiffSupport());
}

// Both numbers go into one mail, addressed to the quoted number list and carrying the document and
// the order text.
TEST_F(ControllerTest, MassFaxToTwoNumbers)
{
    auto controller = makeController();
    controller->SetTiffSupport(false);
    const QString document = writeAttachment(work + "merged1.pdf", "%PDF-1.4 merged");
    const int result =
        qvtest::RunJob(controller->SendFaxEx("0301234;0407654", "Invoice", "Dear customer", document, 7, -4, "R", "C",
                                             "P", "Sender", "SenderCo", "111", "222", "", 1, 0, 1, "MF-9"));
    EXPECT_EQ(result, 1);
    ASSERT_EQ(factory->state.sent.size(), 1);
    const TMailObject &mail = factory->state.sent.first();
    EXPECT_EQ(mail.Recipients, "\"0301234;0407654\"@fax.example");
    EXPECT_EQ(mail.Subject, "Invoice");
    EXPECT_EQ(mail.FromText, "Owner Name");
    EXPECT_EQ(mail.Attachments, QStringList{document});
    const TFaxMessageConverter order = orderOf(mail);
    // Each number gets its own entry of receiver, number and the P and C arguments, in that order
    // even though they were passed as C then P; entries are joined by semicolons.
    EXPECT_EQ(order.recipients, "R,0301234,P,C;R,0407654,P,C");
    EXPECT_EQ(order.faxnumber, "0301234;0407654");
    EXPECT_EQ(order.SenderID, "owner@example.com");
    EXPECT_EQ(order.template_id, 7);
    EXPECT_EQ(order.enclosureID, -4);
    EXPECT_EQ(order.massFaxID, "MF-9");
    EXPECT_EQ(order.SendeQualitaet, "1");
    // No delay is active because the delay text passed is empty (see MassFaxDelay).
    EXPECT_EQ(order.SendeVerzoegerungAktiv, "0");
    EXPECT_EQ(order.SendeNachrichtFehler, "1");
    EXPECT_FALSE(QFile::exists(document)); // sent documents of the work folder are removed
}

// A plain number, or one with only a plus and hyphens, goes into the address bare, while spaces,
// semicolons, parentheses or a slash make it quoted. Commas and semicolons in the receiver name
// are dropped. MassFaxAddress returns a server address without <TO> unchanged, and a lowercase
// <to> is left alone too.
TEST_F(ControllerTest, MassFaxAddressAndRecipientsTable)
{
    const struct
    {
        QString numbers;
        QString receiverName;
        QString address;
        QString recipients;
    } table[] = {
        {"0301234", "R", "0301234@fax.example", "R,0301234,P,C"},
        {"0301234; 0407654", "R", "\"0301234; 0407654\"@fax.example", "R,0301234,P,C;R,0407654,P,C"},
        {"030 1234", "Smith, John; Jr", "\"030 1234\"@fax.example", "Smith John Jr,030 1234,P,C"},
        {"+49 (30) 12-34/5", "R", "\"+49 (30) 12-34/5\"@fax.example", "R,+49 (30) 12-34/5,P,C"},
        {"+49-30-1234", "R", "+49-30-1234@fax.example", "R,+49-30-1234,P,C"},
    };
    for (const auto &row : table) {
        factory->state.sent.clear();
        auto controller = makeController();
        controller->SetTiffSupport(false);
        ASSERT_EQ(qvtest::RunJob(controller->SendFaxEx(row.numbers, "s", "b", "", -5, -4, row.receiverName, "C", "P",
                                                       "", "", "", "", "", 0, 0, 0, "")),
                  1)
            << row.numbers.toStdString();
        ASSERT_EQ(factory->state.sent.size(), 1);
        EXPECT_EQ(factory->state.sent[0].Recipients, row.address);
        EXPECT_EQ(orderOf(factory->state.sent[0]).recipients, row.recipients);
    }
    EXPECT_EQ(TFaxClientController::MassFaxAddress("fax@server", "1;2"), "fax@server");
    EXPECT_EQ(TFaxClientController::MassFaxAddress("<to>@server", "1"), "<to>@server");
}

// Every refusal returns -1 without sending, except a missing attachment, which returns -1000.
// Numbers holding <, > or @ are refused rather than written into the address, and the attachment
// that exists outside the work folder is not deleted.
TEST_F(ControllerTest, MassFaxRefusals)
{
    const QString kept = writeAttachment(sandbox.path("elsewhere/letter.doc"), "letter");
    const struct
    {
        const char *what;
        QString faxserver;
        QString numbers;
        QString attachments;
        bool connects;
        bool sends;
        int result;
    } table[] = {
        {"no fax-server address", "  ", "0301234", "", true, true, -1},
        {"address characters in the numbers", "<TO>@fax.example", "0301234>@evil.example, <x", "", true, true, -1},
        {"no numbers", "<TO>@fax.example", " ", "", true, true, -1},
        {"no connection", "<TO>@fax.example", "0301234", "", false, true, -1},
        {"send refused", "<TO>@fax.example", "0301234", "", true, false, -1},
        {"missing attachment", "<TO>@fax.example", "0301234", kept + ";" + sandbox.path("missing.doc"), true, true,
         -1000},
    };
    for (const auto &row : table) {
        // The shared state is reset for each row, so each row's connect and send outcomes start
        // fresh.
        factory->state = TFakeTransport::State();
        factory->state.connectSucceeds = row.connects;
        factory->state.sendSucceeds = row.sends;
        TClientControllerServices services = TestControllerServices(work, factory, dialogs);
        const QString faxserver = row.faxserver;
        services.GetFaxserver = [faxserver] { return faxserver; };
        TFaxClientController controller(services);
        controller.SetTiffSupport(false);
        EXPECT_EQ(qvtest::RunJob(controller.SendFaxEx(row.numbers, "s", "b", row.attachments, -5, -4, "R", "C", "P", "",
                                                      "", "", "", "", 0, 0, 0, "")),
                  row.result)
            << row.what;
        EXPECT_TRUE(factory->state.sent.isEmpty()) << row.what;
    }
    EXPECT_TRUE(QFile::exists(kept));
}

// Unlike the work folder's merged file in MassFaxToTwoNumbers, a document kept elsewhere survives
// its send.
TEST_F(ControllerTest, MassFaxKeepsDocumentsOutsideTheWorkFolder)
{
    const QString kept = writeAttachment(sandbox.path("documents/letter.doc"), "letter");
    auto controller = makeController();
    controller->SetTiffSupport(false);
    ASSERT_EQ(qvtest::RunJob(controller->SendFaxEx("0301234", "s", "b", kept, -5, -4, "R", "C", "P", "", "", "", "", "",
                                                   0, 0, 0, "")),
              1);
    EXPECT_TRUE(QFile::exists(kept));
}

// With client conversion on, every attachment goes through ConvertFile with a request for TIFF
// only. The TIFF written into the given folder is what is sent, and it is removed afterwards,
// while the source document in the work folder stays.
TEST_F(ControllerTest, MassFaxConvertsWhenTheClientConverts)
{
    const QString document = writeAttachment(work + "merged.doc", "doc");
    TClientControllerServices services = TestControllerServices(work, factory, dialogs);
    QStringList converted;
    services.ConvertFile = [&converted](TFaxClientController &, const QString &file, bool, bool tiffOnly,
                                        const QString &folder) {
        EXPECT_TRUE(tiffOnly);
        converted.append(file);
        const QString tiff = folder + "merged.tif";
        qvtest::writeFile(tiff, "II*");
        return JobResult(tiff);
    };
    TFaxClientController controller(services);
    ASSERT_TRUE(controller.TiffSupport());
    ASSERT_EQ(qvtest::RunJob(controller.SendFaxEx("0301234", "s", "b", document, -5, -4, "R", "C", "P", "", "", "", "",
                                                  "", 0, 0, 0, "")),
              1);
    EXPECT_EQ(converted, QStringList{document});
    ASSERT_EQ(factory->state.sent.size(), 1);
    ASSERT_EQ(factory->state.sent[0].Attachments.size(), 1);
    EXPECT_EQ(QFileInfo(factory->state.sent[0].Attachments[0]).fileName(), "merged.tif");
    EXPECT_FALSE(QFile::exists(factory->state.sent[0].Attachments[0]));
    EXPECT_TRUE(QFile::exists(document));

    // No converter (or no TIFF in time): not every attachment became a file, nothing is sent.
    services.ConvertFile = nullptr;
    TFaxClientController without(services);
    EXPECT_EQ(qvtest::RunJob(without.SendFaxEx("0301234", "s", "b", document, -5, -4, "R", "C", "P", "", "", "", "", "",
                                               0, 0, 0, "")),
              -1000);
    // Still only the one mail from the first send.
    EXPECT_EQ(factory->state.sent.size(), 1);
}

TEST_F(ControllerTest, MassFaxDelay)
{
    const struct
    {
        QString delay;
        QString active;
        QString time;
    } table[] = {
        {"", "0", ""},
        {"   ", "0", ""},
        {"20270301;14:30", "1", "01.03.2027 14:30"},
        {"20270301", "1", "01.03.2027 00:00"},
        {"2027031;14:30", "0", ""},
        {"tomorrow", "0", ""},
    };
    for (const auto &row : table) {
        factory->state.sent.clear();
        auto controller = makeController();
        controller->SetTiffSupport(false);
        ASSERT_EQ(qvtest::RunJob(controller->SendFaxEx("1", "s", "b", "", -5, -4, "R", "C", "P", "", "", "", "",
                                                       row.delay, 0, 0, 0, "")),
                  1);
        const TFaxMessageConverter order = orderOf(factory->state.sent.at(0));
        EXPECT_EQ(order.SendeVerzoegerungAktiv, row.active) << row.delay.toStdString();
        EXPECT_EQ(order.delayedDeliveryTime, row.time) << row.delay.toStdString();
    }
}

// Without arguments, SendFaxEx reads the job file at JobFilePath(work): when there is none the
// result is -1, and a readable one is sent with result 1 and then deleted.
TEST_F(ControllerTest, JobFileIsReadSentAndDeleted)
{
    auto controller = makeController();
    controller->SetTiffSupport(false);
    const QString jobFile = TFaxEx::JobFilePath(work);
    EXPECT_EQ(qvtest::RunJob(controller->SendFaxEx()), -1); // no job file

    TFaxEx job;
    job.FaxNumbers = "0301234";
    job.ReceiverName = "R";
    ASSERT_TRUE(job.SaveFaxExToFile(jobFile));
    EXPECT_EQ(qvtest::RunJob(controller->SendFaxEx()), 1);
    EXPECT_FALSE(QFile::exists(jobFile));
    ASSERT_EQ(factory->state.sent.size(), 1);

    // A damaged job is a failure (not the 0 a sender would count as success), and it goes too.
    ASSERT_TRUE(qvtest::writeFile(jobFile, "object FaxEx: TFaxEx\r\n  FaxNumbers = "));
    EXPECT_EQ(qvtest::RunJob(controller->SendFaxEx()), -1);
    EXPECT_FALSE(QFile::exists(jobFile));
    EXPECT_EQ(factory->state.sent.size(), 1);

    // A run's own job file is read by the name the sender gives; a name that is not a job file's
    // is refused and its file left alone.
    const QString runFile = work + TFaxEx::JobFileName("7f3a");
    ASSERT_TRUE(job.SaveFaxExToFile(runFile));
    ASSERT_TRUE(job.SaveFaxExToFile(jobFile));
    EXPECT_EQ(qvtest::RunJob(controller->SendFaxEx("FaxEx-7f3a.xml")), 1);
    EXPECT_FALSE(QFile::exists(runFile));
    EXPECT_TRUE(QFile::exists(jobFile)) << "another run's job file is not touched";
    EXPECT_EQ(factory->state.sent.size(), 2);
    QDir().mkpath(work + "sub");
    ASSERT_TRUE(job.SaveFaxExToFile(work + "sub/FaxEx.xml"));
    // A name in a subfolder, one going up a level, an absolute path, one whose id is only a dot,
    // or one not shaped like a job file name is refused with -1, and all those files stay.
    for (const QString &name : {QString("sub/FaxEx.xml"), QString("../FaxEx.xml"), work + "FaxEx.xml",
                                QString("FaxEx-..xml"), QString("other.xml")})
        EXPECT_EQ(qvtest::RunJob(controller->SendFaxEx(name)), -1) << name.toStdString();
    EXPECT_TRUE(QFile::exists(work + "sub/FaxEx.xml"));
    EXPECT_TRUE(QFile::exists(jobFile));
    EXPECT_EQ(factory->state.sent.size(), 2);
}

// A job file's fax has a record from the moment its file is taken, and its mail a Message-ID fixed
// then: the record is in doubt with that id once the end of the mail went. A mail that got no
// answer may have arrived: its caller gets a result of its own, which no caller counts as sent.
TEST_F(ControllerTest, AJobFilesFaxIsRecordedAndOneThatMayHaveGoneIsAnsweredApart)
{
    auto controller = makeController();
    controller->SetTiffSupport(false);
    TFaxEx job;
    job.FaxNumbers = "0301234";
    const struct
    {
        const char *name;
        bool succeeds;
        qint32 errorId;
        int result;
    } cases[] = {{"sent", true, 0, kSendFaxExSent},
                 {"refused", false, -1, kSendFaxExFailed},
                 {"no answer to the end of the mail", false, kMailInDoubtErrorId, kSendFaxExMayHaveBeenSent}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(job.SaveFaxExToFile(TFaxEx::JobFilePath(work)));
        factory->state.sendSucceeds = c.succeeds;
        factory->state.sendErrorId = c.errorId;
        QString messageId;
        TSendRecord::TDoubt doubt;
        // Runs inside the send. It marks the end of the mail as going, then expects exactly one
        // hidden .fax- folder whose record holds entry 0 in doubt and fills doubt with the
        // recorded id.
        factory->state.whileSending = [&](const TMailObject &mail) {
            messageId = mail.InternetMessageId;
            ASSERT_TRUE(mail.EndGoing);
            mail.EndGoing(messageId);
            const QStringList folders = QDir(work).entryList({".fax-*"}, QDir::Dirs | QDir::Hidden);
            ASSERT_EQ(folders.size(), 1);
            EXPECT_TRUE(TSendRecord::ForJobFolder(work + folders.first()).IsInDoubt(0, &doubt));
        };
        // Sent, refused and in-doubt sends each give their own constant, and the Message-ID
        // checked below is the one that was recorded.
        EXPECT_EQ(qvtest::RunJob(controller->SendFaxEx()), c.result);
        EXPECT_FALSE(messageId.isEmpty());
        EXPECT_EQ(doubt.messageId, messageId);
        // The job's folder goes with the job.
        EXPECT_TRUE(QDir(work).entryList({".fax-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
    }
}

// The jobs a killed client had under way are listed at the next start (the log and one notice),
// with what their records say; none goes again, and their folders go.
TEST_F(ControllerTest, JobFilesUnderWayWhenTheClientWasKilledAreListedAtTheNextStart)
{
    // A process that has already ended supplies the run id, so the folders named after it count as
    // left behind by a run that is over.
    QProcess ended;
    ended.start("true");
    ASSERT_TRUE(ended.waitForFinished(10000));
    const QString run = QString::number(ended.processId());
    const struct
    {
        const char *folder;
        const char *numbers;
        std::function<void(const TSendRecord &)> recorded;
    } left[] = {
        {"aaaaa1", "0301111", [](const TSendRecord &r) { r.MarkTaken(), r.MarkSent(0, 1); }},
        {"aaaaa2", "0302222", [](const TSendRecord &r) { r.MarkTaken(), r.MarkInDoubt(0, 1, "{LEFT-ID}"); }},
        {"aaaaa3", "0303333", [](const TSendRecord &r) { r.MarkTaken(); }},
    };
    for (const auto &l : left) {
        // Folders are named .fax-<run>-<id>/ and hold the job file named after that id plus a send
        // record, which is sent, in doubt with a Message-ID, or only taken.
        const QString folder = work + ".fax-" + run + "-" + l.folder + "/";
        ASSERT_TRUE(QDir().mkpath(folder));
        TFaxEx job;
        job.FaxNumbers = l.numbers;
        ASSERT_TRUE(job.SaveFaxExToFile(folder + TFaxEx::JobFileName(l.folder)));
        l.recorded(TSendRecord::ForJobFolder(folder));
    }
    ASSERT_TRUE(QDir().mkpath(work + ".fax-" + run + "-bbbbbb")); // a print's, without a job file

    auto controller = makeController();
    ASSERT_FALSE(GetLanguageText(MassFaxJobRecord::LeftSentText).isEmpty());
    // Constructing the controller is enough to list all three jobs in one notice. Sent and
    // not-sent lines are formatted from the job file name and numbers, and the in-doubt job shows
    // its numbers and its Message-ID.
    ASSERT_EQ(dialogs->shown.size(), 1) << dialogs->shown.join('\n').toStdString();
    const QString notice = dialogs->shown.first();
    for (const QString &line :
         {FormatText(GetLanguageText(MassFaxJobRecord::LeftSentText), {TFaxEx::JobFileName("aaaaa1"), "0301111"}),
          FormatText(GetLanguageText(MassFaxJobRecord::LeftNotSentText), {TFaxEx::JobFileName("aaaaa3"), "0303333"})})
        EXPECT_TRUE(notice.contains(line)) << notice.toStdString();
    EXPECT_TRUE(notice.contains("0302222")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("{LEFT-ID}")) << notice.toStdString();
    EXPECT_TRUE(factory->state.sent.isEmpty());
    EXPECT_TRUE(QDir(work).entryList({".fax-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
}

// Numbers are trimmed. An empty number in the middle or at the start keeps its place as an entry
// with no number, while an empty last one after a final semicolon is dropped.
TEST_F(ControllerTest, MassFaxRecipientsOfLongNumberLists)
{
    const struct
    {
        const char *what;
        QString numbers;
        QString recipients;
    } table[] = {
        {"blanks around numbers", " 0301234 ;  0407654 ", "R,0301234,P,C;R,0407654,P,C"},
        {"empty number in the middle", "1;;2", "R,1,P,C;R,,P,C;R,2,P,C"},
        {"empty first number", ";1", "R,,P,C;R,1,P,C"},
        {"final separator and blanks", "1;2; ", "R,1,P,C;R,2,P,C"},
    };
    for (const auto &row : table) {
        QString recipients;
        ASSERT_TRUE(TFaxClientController::MassFaxRecipientsText(row.numbers, "R", "P", "C", recipients)) << row.what;
        EXPECT_EQ(recipients, row.recipients) << row.what;
    }

    // 400,000 numbers go out as one job with every number in order.
    QStringList numbers;
    for (int i = 0; i < 400000; ++i)
        numbers << QString::number(3000000 + i);
    QString recipients;
    ASSERT_TRUE(TFaxClientController::MassFaxRecipientsText(numbers.join(';'), "", "", "", recipients));
    const QStringList entries = recipients.split(';');
    ASSERT_EQ(entries.size(), numbers.size());
    // An empty receiver, P and C still leave their commas around each number.
    EXPECT_EQ(entries.first(), ",3000000,,");
    EXPECT_EQ(entries.last(), ",3399999,,");

    // A long receiver name repeated per number would outgrow the order text: refused, unchanged.
    const QString name(1000, u'n');
    const QString many = QStringLiteral("0301234;").repeated(20000);
    recipients = "kept";
    EXPECT_FALSE(TFaxClientController::MassFaxRecipientsText(many, name, "P", "C", recipients));
    EXPECT_EQ(recipients, "kept");
    auto controller = makeController();
    controller->SetTiffSupport(false);
    EXPECT_EQ(qvtest::RunJob(
                  controller->SendFaxEx(many, "s", "b", "", -5, -4, name, "C", "P", "", "", "", "", "", 0, 0, 0, "")),
              -1);
    EXPECT_TRUE(factory->state.sent.isEmpty());
    // The same numbers with a short name are within the bound and go out.
    EXPECT_EQ(qvtest::RunJob(
                  controller->SendFaxEx(many, "s", "b", "", -5, -4, "R", "C", "P", "", "", "", "", "", 0, 0, 0, "")),
              1);
    ASSERT_EQ(factory->state.sent.size(), 1);
    // 20000 entries are joined by 19999 semicolons.
    EXPECT_EQ(orderOf(factory->state.sent[0]).recipients.count(u';'), 19999);
}

// A job file that is a symbolic link is refused with -1 and the link removed, with its target left
// in place; a FIFO is refused and removed as well.
TEST_F(ControllerTest, JobFileThatIsNoRegularFileIsRefusedAndRemoved)
{
    auto controller = makeController();
    controller->SetTiffSupport(false);
    const QString jobFile = TFaxEx::JobFilePath(work);
    TFaxEx job;
    job.FaxNumbers = "0301234";
    const QString elsewhere = sandbox.path("elsewhere.xml");
    ASSERT_TRUE(job.SaveFaxExToFile(elsewhere));

    ASSERT_TRUE(QFile::link(elsewhere, jobFile));
    EXPECT_EQ(qvtest::RunJob(controller->SendFaxEx()), -1);
    EXPECT_FALSE(QFileInfo(jobFile).isSymLink());
    EXPECT_TRUE(QFile::exists(elsewhere));

    ASSERT_EQ(mkfifo(QFile::encodeName(jobFile).constData(), 0600), 0);
    EXPECT_EQ(qvtest::RunJob(controller->SendFaxEx()), -1); // returns at once instead of waiting for a writer
    EXPECT_FALSE(QFileInfo::exists(jobFile));
    EXPECT_TRUE(factory->state.sent.isEmpty());
}

// A job file owned by another user id is refused with -1, and nothing is sent.
TEST_F(ControllerTest, JobFileOfAnotherUserIsNotSent)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a file's owner needs root";
    auto controller = makeController();
    controller->SetTiffSupport(false);
    const QString jobFile = TFaxEx::JobFilePath(work);
    TFaxEx job;
    job.FaxNumbers = "0301234";
    ASSERT_TRUE(job.SaveFaxExToFile(jobFile));
    ASSERT_EQ(::chown(QFile::encodeName(jobFile).constData(), 65534, 65534), 0);
    EXPECT_EQ(qvtest::RunJob(controller->SendFaxEx()), -1);
    EXPECT_TRUE(factory->state.sent.isEmpty());
}

TEST_F(ControllerTest, WithoutAWorkFolderNoJobIsRead)
{
    // A job file in the current folder must not be taken for the job of a refused work folder.
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(sandbox.root()));
    TFaxEx job;
    job.FaxNumbers = "0301234";
    ASSERT_TRUE(job.SaveFaxExToFile(sandbox.path(TFaxEx::JobFileName())));
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("Extensions.xml"), "kept"));
    TClientControllerServices services = TestControllerServices(work, factory, dialogs);
    // With an empty work folder path, no job is read and LoadExtensions touches nothing in the
    // current folder.
    services.GetWorkTempFolder = [] { return QString(); };
    {
        TFaxClientController controller(services);
        controller.SetTiffSupport(false);
        EXPECT_EQ(qvtest::RunJob(controller.SendFaxEx()), -1);
        controller.LoadExtensions();
    }
    // The current folder is restored only after the controller is gone, so everything the
    // controller did ran in the sandbox root.
    QDir::setCurrent(current);
    EXPECT_TRUE(factory->state.sent.isEmpty());
    EXPECT_TRUE(QFile::exists(sandbox.path(TFaxEx::JobFileName())));
    EXPECT_TRUE(QFile::exists(sandbox.path("Extensions.xml")));
}

// SetResolution gives false and sets nothing when the printer fails to initialise. Otherwise it
// passes the resolution to the printer and stores it as send quality only when asked to.
TEST_F(ControllerTest, SetResolutionStoresTheSendQualityWhenAsked)
{
    class TFakePrinter : public IClientPrinter
    {
    public:
        explicit TFakePrinter(bool initSucceeds, QList<int> &resolutions)
            : m_initSucceeds(initSucceeds), m_resolutions(resolutions)
        {
        }
        void SetTempFolder(const QString &) override {}
        bool PrinterInit(TErrorObject &) override { return m_initSucceeds; }
        bool PrinterDeInit(TErrorObject &) override { return true; }
        // The comma operator records the value, then returns true.
        bool SetResolution(int value) override { return m_resolutions.append(value), true; }
        TJobTask<bool> SendTiffAndTags(QString, QString) override { return JobResult(false); }

    private:
        bool m_initSucceeds;
        QList<int> &m_resolutions;
    };
    const struct
    {
        const char *what;
        bool printerWorks;
        bool store;
        bool result;
        QList<int> stored;
        QList<int> resolutions;
    } table[] = {
        {"stored", true, true, true, {0}, {0}},
        {"not stored", true, false, true, {}, {0}},
        {"printer not initialised", false, true, false, {}, {}},
    };
    for (const auto &row : table) {
        QList<int> stored;
        QList<int> resolutions;
        TClientControllerServices services = TestControllerServices(work, factory, dialogs);
        const bool works = row.printerWorks;
        services.CreatePrinter = [works, &resolutions] { return std::make_unique<TFakePrinter>(works, resolutions); };
        services.SetSendQualitaet = [&stored](int value) { stored.append(value); };
        TFaxClientController controller(services);
        EXPECT_EQ(controller.SetResolution(0, row.store), row.result) << row.what;
        EXPECT_EQ(stored, row.stored) << row.what;
        EXPECT_EQ(resolutions, row.resolutions) << row.what;
    }
}

// Each row costs one connect whether or not connecting succeeds, and a failure leaves the owner
// address empty. On one controller, two lookups cost only one connect.
TEST_F(ControllerTest, JournalsAskTheTransportForTheOwnerAndReconnect)
{
    const struct
    {
        const char *what;
        bool connectSucceeds;
        QString email;
        int connects;
    } table[] = {
        {"closed connection is reopened", true, "owner@example.com", 1},
        {"no connection", false, "", 1},
    };
    for (const auto &row : table) {
        factory->state = TFakeTransport::State();
        factory->state.connectSucceeds = row.connectSucceeds;
        auto controller = makeController();
        EXPECT_EQ(controller->FaxServerEnvironment().OwnerEmail(), row.email) << row.what;
        EXPECT_EQ(factory->state.connects, row.connects) << row.what;
    }
    // An open connection is used as it is.
    factory->state = TFakeTransport::State();
    auto controller = makeController();
    EXPECT_EQ(controller->FaxServerEnvironment().OwnerEmail(), "owner@example.com");
    EXPECT_EQ(controller->FaxServerEnvironment().OwnerEmail(), "owner@example.com");
    EXPECT_EQ(factory->state.connects, 1);
}

// With no fax server, the journal is not opened; FaxServerUi records one message built from two
// language texts joined by a colon.
TEST_F(ControllerTest, JournalWithoutTheFaxServerSaysSo)
{
    auto controller = makeController();
    controller->ShowJournalForm();
    const auto &ui = dynamic_cast<RecordingFaxServerUi &>(controller->FaxServerUi());
    EXPECT_EQ(ui.messages, QStringList{GetLanguageText(49) + ": " + GetLanguageText(74)});
}

// NewFax registers a visible TFaxForm and remembers it as ActualFaxForm, while NewFaxToSender adds
// a form that is not remembered. Closing the first form deletes it on the deferred-delete pass,
// which also takes it out of the collection and clears ActualFaxForm.
TEST_F(ControllerTest, NewFaxOpensAComposeWindowThatLeavesTheCollectionWhenClosed)
{
    qvtest::FakeDialogPresenter presenter;
    TScopedDialogPresenter scoped(&presenter);
    auto controller = makeController();
    controller->NewFax();
    ASSERT_EQ(controller->FormCollection().FaxFormsCount(), 1);
    QWidget *form = qobject_cast<QWidget *>(controller->FormCollection().FaxFormItem(0));
    ASSERT_NE(qobject_cast<TFaxForm *>(form), nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(controller->ActualFaxForm(), form);

    controller->NewFaxToSender("someone@example.com", "Someone");
    EXPECT_EQ(controller->FormCollection().FaxFormsCount(), 2);
    EXPECT_EQ(controller->ActualFaxForm(), form); // only a new fax is remembered

    QPointer<QWidget> first = form;
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(controller->FormCollection().FaxFormsCount(), 1);
    EXPECT_EQ(controller->ActualFaxForm(), nullptr);
    controller->ClearAllForms();
    EXPECT_EQ(controller->FormCollection().FaxFormsCount(), 0);
}

TEST_F(ControllerTest, ComposeFormsStillOpenCloseBeforeTheTransportGoes)
{
    qvtest::FakeDialogPresenter presenter;
    TScopedDialogPresenter scoped(&presenter);
    auto controller = makeController();
    controller->NewFax();
    ASSERT_EQ(controller->FormCollection().FaxFormsCount(), 1);
    QPointer<QObject> form = controller->FormCollection().FaxFormItem(0);
    // Closing the form reads the transport; the sanitizers see any use after it was freed.
    controller.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

// Two acquires need two releases before the lock is free.
TEST(MainWindowHooks, NewActionLockIsCountedPerHolder)
{
    EXPECT_FALSE(TMainWindowHooks::NewActionLockHeld());
    TMainWindowHooks::AcquireNewActionLock();
    TMainWindowHooks::AcquireNewActionLock();
    TMainWindowHooks::ReleaseNewActionLock();
    EXPECT_TRUE(TMainWindowHooks::NewActionLockHeld()); // the other holder still has it
    TMainWindowHooks::ReleaseNewActionLock();
    TMainWindowHooks::ReleaseNewActionLock(); // an extra release never goes below zero
    EXPECT_FALSE(TMainWindowHooks::NewActionLockHeld());
}

namespace {

// Records the error folder it is handed and reports a fixed reason as its last error, without
// starting any work.
class RefusingScanEngine : public IClientScanEngine
{
public:
    explicit RefusingScanEngine(QString *errorFolder) : m_errorFolder(errorFolder) {}
    void SetFolders(const QString &, const QString &errorFolder) override { *m_errorFolder = errorFolder; }
    void Start() override {}
    void Stop() override {}
    bool IsStarted() const override { return false; }
    bool IsStopped() const override { return true; }
    QString LastError() const override { return QStringLiteral("error folder refused"); }

private:
    QString *m_errorFolder;
};

} // namespace

// DefaultScanErrorFolder puts the error folder inside the scan folder only when the user owns it
// and neither the group nor others may write to it. Otherwise it falls back to a ScanError folder
// under XDG_DATA_HOME, whose parent is created with mode 0700.
TEST_F(ControllerTest, AScanFolderOthersMayWriteKeepsItsErrorFolderWithTheUser)
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/quorvane/ScanError/");
    const struct
    {
        const char *what;
        mode_t mode;
        bool otherOwner;
        bool own;
    } cases[] = {
        {"own private scan folder", 0700, false, true},     {"own scan folder others may read", 0755, false, true},
        {"shared drop folder", 01777, false, false},        {"scan folder its group may write", 0770, false, false},
        {"scan folder of another user", 0755, true, false},
    };
    for (const auto &c : cases) {
        if (c.otherOwner && ::geteuid() != 0)
            continue; // only root can give a folder away
        // Folders are named by case index, so scan-2 is the shared 01777 folder that is used again
        // for the engine below.
        const QString scan = sandbox.path(QStringLiteral("scan-%1").arg(int(&c - cases)));
        QDir().mkpath(scan);
        ::chmod(QFile::encodeName(scan).constData(), c.mode);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(QFile::encodeName(scan).constData(), 65534, 65534), 0);
        }
        const QString folder = TFaxClientController::DefaultScanErrorFolder(scan);
        EXPECT_EQ(folder, c.own ? scan + QStringLiteral("/error/") : data) << c.what;
    }
    struct stat st = {};
    ASSERT_EQ(
        ::stat(QFile::encodeName(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/quorvane")).constData(), &st),
        0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // An engine that refuses its error folder is not silent: the user is told why.
    QString errorFolder;
    TClientControllerServices services = TestControllerServices(work, factory, dialogs);
    services.CreateScanEngine = [&errorFolder] { return std::make_unique<RefusingScanEngine>(&errorFolder); };
    TFaxClientController controller(services);
    // With the engine enabled and no error folder set, ScanEngineInit derives one from the shared
    // scan-2, so the engine is handed the data folder. Its refusal is shown as a dialog carrying
    // its LastError text.
    SetScanEngineEnabled(true);
    SetScanDir(sandbox.path(QStringLiteral("scan-2")));
    SetErrorDir(QString());
    controller.ScanEngineInit();
    EXPECT_EQ(errorFolder, data);
    EXPECT_EQ(dialogs->shown, QStringList{GetLanguageText(218) + QStringLiteral("|error folder refused")});
}
