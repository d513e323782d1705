#include "addins/common/ClientMessenger.h"
#include "addins/common/ClientProcesses.h"
#include "addins/common/PipeChannel.h"
#include "addins/word/gui/MailMergeForm.h"
#include "client/ipc/ClientSocketPaths.h"
#include "client/ipc/WindowMessages.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "platform/ipc/LocalFrameClient.h"
#include "platform/office/ConnectionPoint.h"
#include "tests/addins/fakes/FakeWordHost.h"
#include "tests/client/common/FakeFaxServer.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/SmtpPeerFixture.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>
#include <signal.h>

#include "tests/addins/e2e/AddinClientFixture.h"

using addintest::AddinClientTest;
using addintest::ProgramRun;
using addintest::runProgram;

TEST_F(AddinClientTest, NewFaxAfterReadyOpensAComposeWindow)
{
    startClient();
    // The running program is this user's client, as the Word add-in and the extension ask.
    TClientProcesses processes;
    EXPECT_TRUE(processes.IsClientRunningForCurrentUser());
    EXPECT_TRUE(processes.IsClientRunning());
    const QString starts = countClientStarts();

    // The simulator sees the running client, waits until it reports its mail connection open,
    // sends the command and waits for its completion: no client is started, so there is no wait
    // after a start either (that wait follows only a start, which the counter below would see).
    const ProgramRun run = simulate({"pipe", "NewFax"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "sent NewFax\ncomplete\n");
    EXPECT_FALSE(QFileInfo::exists(starts)) << qvtest::readFile(starts).toStdString();
    EXPECT_TRUE(waitForWindow("FaxForm")) << windows().join(',').toStdString();

    // The Word add-in in its played host finds the client and prints to the fax printer.
    SetFaxprinter("Quorvane Fax");
    const ProgramRun word = simulate({"--variant", "word", "send-as-fax"});
    EXPECT_EQ(word.exitCode, 0) << word.err.toStdString();
    EXPECT_TRUE(word.out.contains("printed the active document on Quorvane Fax\nactive printer: Default printer\n"))
        << word.out.toStdString();
}

TEST_F(AddinClientTest, StoppedClientIsStartedFirst)
{
    SetQuorvaneClientPath(QFileInfo(qvtest::programPath("QuorvaneClient")).absolutePath());
    ASSERT_FALSE(QFileInfo::exists(ClientPipeSocketPath()));
    const ProgramRun run = simulate({"pipe", "NewFax"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // the started client shares the host's output and says there that it is ready
    QString out = run.out;
    out.remove(
        QRegularExpression(QStringLiteral("^Quorvane Client is ready[^\n]*\n"), QRegularExpression::MultilineOption));
    EXPECT_EQ(out, "sent NewFax\ncomplete\n");
    // The first poll comes only after the wait for the starting client.
    EXPECT_GE(run.ms, 10000);
    EXPECT_TRUE(QFileInfo::exists(ClientInstanceLockPath()));
    EXPECT_TRUE(waitForWindow("FaxForm")) << windows().join(',').toStdString();
}

TEST_F(AddinClientTest, BadClientPathFailsAndSendsNothing)
{
    SetQuorvaneClientPath(m_sandbox->path("no-client-here"));
    const ProgramRun run = simulate({"pipe", "NewFax"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_LT(run.ms, 5000);
    // Nothing was started, so nothing listens.
    EXPECT_FALSE(QFileInfo::exists(ClientPipeSocketPath()));
    EXPECT_FALSE(QFileInfo::exists(ClientInstanceLockPath()));

    // The Word add-in refuses without a client; the Outlook add-in takes over the opening of a
    // saved fax, cannot reach a client and says so.
    const ProgramRun word = simulate({"--variant", "word", "send-as-fax"});
    EXPECT_EQ(word.exitCode, 4);
    EXPECT_FALSE(word.out.contains("printed"));
    SetAccountType(2);
    const ProgramRun outlook = simulate({"--variant", "outlook", "open", "IPM.Note.QuorvaneMessageSaved", "SAVED-1"});
    EXPECT_EQ(outlook.exitCode, 2) << outlook.err.toStdString();
    EXPECT_TRUE(outlook.err.contains("not done: the client of this user is not ready")) << outlook.err.toStdString();
    EXPECT_TRUE(outlook.out.contains("open SAVED-1 (IPM.Note.QuorvaneMessageSaved)\n"));
    EXPECT_TRUE(outlook.out.contains("the host's window for it was cancelled\n"));
}

namespace {

QByteArray clientFixture(const char *name)
{
    return qvtest::readFile(qvtest::sourcePath(QString("tests/client/fixtures/") + name));
}

// The mail-merge window in this process over a word processor of three recipients, handing its
// jobs to the client program, which sends them through the SMTP server. The fax server only lists
// the document types it converts itself, so the merged documents go as they are.
class MailMergeClientTest : public AddinClientTest
{
protected:
    void SetUp() override
    {
        AddinClientTest::SetUp();
        m_faxServer = std::make_unique<FakeFaxServer>(m_sandbox->path("replies"));
        ASSERT_TRUE(m_faxServer->IsRunning());
        m_faxServer->SetReply("GETEXTENSIONXML", clientFixture("Extensions.xml"));
        m_faxServer->SetReply("GETTEMPLATEXML", clientFixture("FaxTemplates-v1.xml"));
        SetIsIP(true);
        SetServerIP(m_faxServer->Host());
        SetServerPort(m_faxServer->Port());
        ASSERT_TRUE(LoadLanguage("English", qvtest::sourcePath("data/Languages")));
        host.source.fields = {"ReceiverFax", "ReceiverName", "Subject"};
        host.source.records = {{"0301", "Anna", "Offer 1"}, {"0302", "Bert", "Offer 2"}, {"0303", "Cleo", "Offer 3"}};
    }
    void TearDown() override
    {
        UnloadLanguage();
        AddinClientTest::TearDown();
    }

    // Sends from a window with the real links and waits until its run has ended.
    void sendFromTheWindow()
    {
        TMailMergeForm form(host);
        form.SetFieldNames(host.source.fields);
        form.FormShow();
        form.show();
        form.Ui().SendAction->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.IsSending(); }, 120000));
        QTest::qWait(50); // the run's last signals
        status = form.Ui().LblStatus->text();
    }
    // Merged documents and runs' folders anywhere in the work folder.
    QStringList mergedFiles() const
    {
        QStringList found;
        QDirIterator files(GetWorkTempFolder(), {"bmSerienfax*", "FaxEx*"}, QDir::AllEntries | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            found << files.next();
        return found;
    }

    std::unique_ptr<FakeFaxServer> m_faxServer;
    addintest::FakeWordHost host;
    qvtest::FakeDialogPresenter dialogs;
    QString status;
};

} // namespace

TEST_F(MailMergeClientTest, ThreeRecordsBecomeThreeMails)
{
    startClient();
    TClientMessenger messenger;
    EXPECT_TRUE(messenger.ClientWindowExists());
    const TScopedDialogPresenter presenter(&dialogs);
    sendFromTheWindow();
    EXPECT_EQ(status, QString("3 ") + GetLanguageText(70));
    ASSERT_EQ(deliveredMessages().size(), 3);
    QStringList subjects;
    for (const QString &mail : deliveredMessages())
        subjects << inspect(mail)["headers"].toObject()["Subject"].toString();
    subjects.sort();
    EXPECT_EQ(subjects, QStringList({"Offer 1", "Offer 2", "Offer 3"}));
    EXPECT_TRUE(mergedFiles().isEmpty()) << mergedFiles().join(',').toStdString();
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// The word processor fails while merging the second record: the run ends with its message, no
// job reaches the client and no merged document is left behind.
TEST_F(MailMergeClientTest, HostFailureMidMergeLeavesNoMergedFiles)
{
    startClient();
    host.source.onMerge = [](int record) {
        if (record == 2)
            throw THostError("The merge was interrupted");
    };
    const TScopedDialogPresenter presenter(&dialogs);
    sendFromTheWindow();
    EXPECT_EQ(status, "The merge was interrupted");
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, "The merge was interrupted");
    EXPECT_EQ(host.source.merged.size(), 1);
    EXPECT_TRUE(mergedFiles().isEmpty()) << mergedFiles().join(',').toStdString();
    QTest::qWait(500);
    EXPECT_TRUE(deliveredMessages().isEmpty());
}

TEST(ClientMessenger, NoClientWindowNoResult)
{
    qvtest::Sandbox sandbox;
    TClientMessenger messenger;
    EXPECT_FALSE(messenger.ClientWindowExists());
    EXPECT_EQ(messenger.Send(kWmQuorvaneSendFaxEx, 1, 1, 500), std::nullopt);
    TClientMessenger elsewhere(sandbox.path("no-such-socket"));
    EXPECT_FALSE(elsewhere.ClientWindowExists());
}

// Opening a received fax without a client: the session ends with a failure and its reason, after
// the host's calls in the host's order.
TEST(ExtensionHostSimulator, OpenWithoutAClientFailsWithItsReason)
{
    qvtest::Sandbox sandbox;
    SetAccountType(0);
    SetQuorvaneClientPath(sandbox.path("no-client-here"));
    const ProgramRun run =
        runProgram(qvtest::binaryPath("bin/extension-host-simulator"), {"open", "GW.MESSAGE.MAIL.INFAX", "MSG-7"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("not done: no client of this user runs")) << run.err.toStdString();
    const QStringList steps = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(steps.size(), 5) << run.out.toStdString();
    EXPECT_EQ(steps[0], "notify GW#E#0");
    EXPECT_TRUE(steps[1].startsWith("icons GW.MESSAGE.MAIL.INFAX: ") && steps[1].endsWith(" #0/#1"));
    EXPECT_EQ(steps[2], "want GW#C#OPEN on GW.MESSAGE.MAIL.INFAX: yes");
    EXPECT_EQ(steps[3], "execute command 4");
    EXPECT_EQ(steps[4], "notify GW#E#2");
}
