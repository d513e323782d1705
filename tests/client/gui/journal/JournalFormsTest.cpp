/*
 * Tests the fax journal windows against a fake fax server on a local port: the detailed and
 * pending journals of TfrmFaxDetailedJournal, the simple monthly TJournalForm, and the
 * TJournalWindows controller that picks between them by server version. The fixture's environment
 * answers through lambdas with a fixed clock, so assigning port mid-test sends later commands to
 * another server or to a closed port. Commands reach the server as pipe-separated lines, which
 * Received returns for comparison. RecordingFaxServerUi collects answers, opened files and
 * messages in place of real boxes.
 */
#include "client/faxserver/FaxTCPClient.h"
#include "client/gui/journal/JournalForm.h"
#include "client/gui/journal/JournalWindows.h"
#include "client/gui/journal/frmFaxDetailedJournal.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/common/FakeFaxServer.h"
#include "tests/client/common/RecordingFaxServerUi.h"
#include "tests/client/common/UnreachableFaxServer.h"
#include "tests/common/ScopedState.h"
#include "tests/common/TestSupport.h"
#include "transports/smtp/SMTPTransport.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class JournalFormsTest : public ::testing::Test
{
protected:
    // The lambdas read port and dir at each call, so a test redirects every later connection just
    // by assigning port.
    JournalFormsTest()
    {
        env = TFaxServerEnvironment::Defaults();
        env.IsIP = [] { return true; };
        env.ServerIP = [] { return QString("127.0.0.1"); };
        env.ServerPort = [this] { return port; };
        env.WorkTempFolder = [this] { return dir.path() + "/work/"; };
        env.OwnerEmail = [] { return QString("user@example.org"); };
        // A fixed clock makes "today" and the send-now time in the expected lines repeatable.
        env.Now = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 31)); };
    }
    void SetUp() override
    {
        ASSERT_TRUE(LoadEnglishTexts());
        ASSERT_TRUE(server.IsRunning());
        port = server.Port();
        // The same fixture log answers both the orders and the pending request. The pending view
        // shows three rows of it, the detailed view five.
        const QByteArray log = qvtest::readFile(qvtest::sourcePath("tests/client/fixtures/FaxXMLOrdersLog.xml"));
        server.SetReply("GETXMLORDERSLOG", log);
        server.SetReply("GETXMLPENDINGLOG", log);
        QDir().mkpath(dir.path() + "/work");
    }

    // order picks a top-level row, and a job index of zero or more picks that order's child row
    // instead.
    QTreeWidgetItem *row(TfrmFaxDetailedJournal &form, int order, int job = -1)
    {
        QTreeWidgetItem *item = form.vstHistory->topLevelItem(order);
        return job < 0 ? item : item->child(job);
    }
    // UpdatePopupMenu is called directly, so the menu's actions reflect the selection without the
    // menu being opened.
    void select(TfrmFaxDetailedJournal &form, QTreeWidgetItem *item)
    {
        form.vstHistory->setCurrentItem(item);
        form.UpdatePopupMenu();
    }

    QTemporaryDir dir;
    // dir is declared first, so it exists when server takes its replies folder from it.
    FakeFaxServer server{dir.path() + "/replies"};
    TFaxServerEnvironment env;
    RecordingFaxServerUi ui;
    int port = 0;
    const QDateTime begin{QDate(2024, 2, 26), QTime(0, 0)};
    const QDateTime end{QDate(2024, 2, 27), QTime(23, 59, 59)};
};

} // namespace

TEST_F(JournalFormsTest, DetailedJournalShowsOrdersWithTheirJobs)
{
    TfrmFaxDetailedJournal form(env, ui);
    ASSERT_TRUE(form.LoadFaxesList(begin, end));
    // The range is sent as day counts: 45348 is the begin day, and the end's fraction .999988426
    // is 86399/86400, the end time 23:59:59.
    EXPECT_EQ(server.Received(1), QStringList{"GETXMLORDERSLOG|45348.000000000|45349.999988426|user@example.org"});
    EXPECT_EQ(form.dtpFromJournal->date(), QDate(2024, 2, 26));
    EXPECT_EQ(form.dtpToJournal->date(), QDate(2024, 2, 27));
    EXPECT_TRUE(form.btnShowFaxes->isEnabled());
    ASSERT_EQ(form.vstHistory->topLevelItemCount(), 5);
    EXPECT_EQ(row(form, 1)->childCount(), 2);
    EXPECT_EQ(row(form, 1)->text(TfrmFaxDetailedJournal::colIndex), "2");
    // Job rows leave the index column empty, and only their order carries the number.
    EXPECT_EQ(row(form, 1, 1)->text(TfrmFaxDetailedJournal::colIndex), "");
    EXPECT_EQ(row(form, 1, 1)->text(TfrmFaxDetailedJournal::colReceiver), "Miller Branch (040 23)");
    EXPECT_EQ(row(form, 0)->text(TfrmFaxDetailedJournal::colDelay), "On hold");
    EXPECT_FALSE(row(form, 0)
                     ->data(TfrmFaxDetailedJournal::colStatus, TfrmFaxDetailedJournal::kStatusImageRole)
                     .value<QIcon>()
                     .isNull());
    EXPECT_EQ(row(form, 1, 1)->toolTip(TfrmFaxDetailedJournal::colStatus), GetLanguageText(55));
    EXPECT_FALSE(form.vstHistory->isColumnHidden(TfrmFaxDetailedJournal::colDelay));
    EXPECT_FALSE(form.UPendingLabel->isVisibleTo(&form));

    // The end date never lies before the start date.
    form.dtpToJournal->setDate(QDate(2024, 2, 20));
    EXPECT_EQ(form.dtpToJournal->date(), QDate(2024, 2, 26));
}

// With an SMTP account the journal's owner is the sender's address, also where the sender is
// written "Name <address>".
TEST_F(JournalFormsTest, JournalOfAnSmtpAccountAsksForTheSendersAddress)
{
    const struct
    {
        const char *sender;
        bool pending;
        QString command;
    } cases[] = {
        {"Walk Tester <walk@example.org>", false, "GETXMLORDERSLOG|45348.000000000|45349.999988426|walk@example.org"},
        {"Walk Tester <walk@example.org>", true, "GETXMLPENDINGLOG|walk@example.org"},
        {"walk@example.org", false, "GETXMLORDERSLOG|45348.000000000|45349.999988426|walk@example.org"},
    };
    TSMTPTransport smtp;
    // The owner now comes from the SMTP transport, and when GetOwnerInfo fails it is an empty
    // string.
    env.OwnerEmail = [&smtp] {
        TOwnerInfo owner;
        TErrorObject error;
        return smtp.GetOwnerInfo(owner, error, false) ? owner.EmailAddress : QString();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sender);
        SetSMTPSenderEmail(c.sender);
        // before marks the lines already received, so only this round's one command is compared.
        const int before = server.Received().size();
        TfrmFaxDetailedJournal form(env, ui);
        form.SetPendingsFaxesMode(c.pending);
        ASSERT_TRUE(form.LoadFaxesList(begin, end));
        EXPECT_EQ(server.Received(before + 1).mid(before), QStringList{c.command});
    }
}

TEST_F(JournalFormsTest, PendingModeShowsUnsentOrdersWithTheirFilePositions)
{
    TfrmFaxDetailedJournal form(env, ui);
    form.SetPendingsFaxesMode(true);
    ASSERT_TRUE(form.LoadFaxesList(QDateTime(), QDateTime()));
    EXPECT_EQ(server.Received(1), QStringList{"GETXMLPENDINGLOG|user@example.org"});
    ASSERT_EQ(form.vstHistory->topLevelItemCount(), 3);
    // In pending mode the index shows the order's position in the file, so the second row reads 3,
    // and rows carry no job children.
    EXPECT_EQ(row(form, 0)->text(TfrmFaxDetailedJournal::colIndex), "1");
    EXPECT_EQ(row(form, 1)->text(TfrmFaxDetailedJournal::colIndex), "3");
    EXPECT_EQ(row(form, 1)->childCount(), 0);
    for (int c : {0, 5, 6})
        EXPECT_TRUE(form.vstHistory->isColumnHidden(c)) << c;
    EXPECT_TRUE(form.UPendingLabel->isVisibleTo(&form));
    EXPECT_FALSE(form.dtpFromJournal->isVisibleTo(&form));
    EXPECT_FALSE(form.dtpFromJournal->isEnabled());
    EXPECT_EQ(form.windowTitle(), GetLanguageText(434));
}

TEST_F(JournalFormsTest, PopupFollowsTheSelectedRow)
{
    TfrmFaxDetailedJournal form(env, ui);
    ASSERT_TRUE(form.LoadFaxesList(begin, end));
    // Rows 0 and 2 are held or delayed orders that can be cancelled or sent now, and send again
    // stays hidden for an order.
    for (int held_or_delayed : {0, 2}) {
        select(form, row(form, held_or_delayed));
        EXPECT_TRUE(form.mnuCancel->isVisible());
        EXPECT_TRUE(form.mnuCancel->isEnabled());
        EXPECT_TRUE(form.mnuSendNow->isEnabled());
        EXPECT_FALSE(form.mnuSendAgain->isVisible());
    }
    select(form, row(form, 4)); // unsent order without delivery time
    EXPECT_TRUE(form.mnuCancel->isVisible());
    EXPECT_FALSE(form.mnuCancel->isEnabled());
    select(form, row(form, 1, 1)); // failed job
    EXPECT_FALSE(form.mnuCancel->isVisible());
    EXPECT_TRUE(form.mnuSendAgain->isVisible());
    EXPECT_TRUE(form.mnuSendAgain->isEnabled());
    select(form, row(form, 1, 0)); // sent job
    EXPECT_FALSE(form.mnuSendAgain->isEnabled());
    form.vstHistory->clearSelection();
    form.UpdatePopupMenu();
    EXPECT_FALSE(form.mnuCancel->isVisible());
    EXPECT_FALSE(form.mnuSendAgain->isVisible());
}

TEST_F(JournalFormsTest, CommandsSendTheirLinesAndReload)
{
    TfrmFaxDetailedJournal form(env, ui);
    ASSERT_TRUE(form.LoadFaxesList(begin, end));
    select(form, row(form, 2)); // order of mass fax MF-7
    ui.answerYes = false;
    form.mnuCancel->trigger();
    EXPECT_EQ(
        server.Received(3).mid(1, 2),
        (QStringList{"CANCELORDER|MSG-1003", "GETXMLORDERSLOG|45348.000000000|45349.999988426|user@example.org"}));
    EXPECT_EQ(form.vstHistory->topLevelItemCount(), 5);

    select(form, row(form, 2));
    ui.answerYes = true;
    form.mnuSendNow->trigger();
    // Send now sets the mass fax's delay to the fixed clock, written day.month.year hour:minute
    // with its seconds dropped.
    EXPECT_EQ(server.Received(5).at(3), "SETMASSFAXDELAY|MF-7|05.03.2024 14:07");

    select(form, row(form, 1, 1));
    form.mnuSendAgain->trigger();
    EXPECT_EQ(server.Received(7).at(5), "SENDJOBAGAIN|JOB-22");
    EXPECT_EQ(form.StatusPanel2->text(), "");

    // With the port closed the command fails: the status panel shows a text and no line reaches
    // the server, which stays at seven.
    port = ClosedPort();
    select(form, row(form, 1, 1));
    form.mnuSendAgain->trigger();
    EXPECT_EQ(form.StatusPanel2->text(), GetLanguageText(101));
    EXPECT_FALSE(form.StatusPanel2->text().isEmpty());
    EXPECT_EQ(server.Received().size(), 7);
}

TEST_F(JournalFormsTest, PendingCancelRemovesTheRow)
{
    TfrmFaxDetailedJournal form(env, ui);
    form.SetPendingsFaxesMode(true);
    ASSERT_TRUE(form.LoadFaxesList(QDateTime(), QDateTime()));
    // The new reply is set after the first load, so the reload that follows the cancel returns one
    // order with no subject.
    server.SetReply("GETXMLPENDINGLOG", "<Orders><Order State=\"unsent\" DelayedDeliveryTime=\"54789.5\" "
                                        "CommonMessageID=\"MSG-1005\">ORD-1005</Order></Orders>");
    select(form, row(form, 1));
    ui.answerYes = false;
    form.mnuCancel->trigger();
    EXPECT_EQ(server.Received(3).mid(1), (QStringList{"CANCELORDER|MSG-1003", "GETXMLPENDINGLOG|user@example.org"}));
    ASSERT_EQ(form.vstHistory->topLevelItemCount(), 1);
    EXPECT_EQ(row(form, 0)->text(TfrmFaxDetailedJournal::colSubject), "");
}

TEST_F(JournalFormsTest, PreviewStaysInTheWorkFolder)
{
    // The file ends up with only the bytes before the literal's NUL, which the final check
    // expects.
    server.SetReply("GETJOBPDF", "II*\0pages");
    TfrmFaxDetailedJournal form(env, ui);
    QList<TFaxJournalOrder> orders(1);
    orders[0].Order.Index = 1;
    TFaxJournalRecord job;
    job.JobID = "../../evil";
    orders[0].Jobs = {job};
    form.ShowOrders(orders);
    form.PreviewJob(row(form, 0)); // an order row has no pages
    EXPECT_TRUE(ui.opened.isEmpty());
    // A double click on a job row starts the preview. The job id's parent-directory steps become
    // underscores in the file name, so the file stays in the work folder and is opened from there.
    emit form.vstHistory->itemDoubleClicked(row(form, 0, 0), 2);
    const QString expected = dir.path() + "/work/preview-.._.._evil.tif";
    EXPECT_EQ(ui.opened, QStringList{expected});
    EXPECT_EQ(qvtest::readFile(expected), "II*");
    EXPECT_EQ(server.Received(1), QStringList{"GETJOBPDF|../../evil"});
}

TEST_F(JournalFormsTest, SimpleJournalAsksVersion5ServerForTheMonth)
{
    // A second fake server greets as version 5, for which the simple journal fetches the month's
    // log.
    FakeFaxServer v5(dir.path() + "/replies5", {"--greeting", "200 Quorvane 5.0"});
    ASSERT_TRUE(v5.IsRunning());
    v5.SetReply("GETORDERSLOG", "<html/>");
    port = v5.Port();
    TJournalForm form(env, ui);
    EXPECT_EQ(form.DateTimePicker->date(), QDate::currentDate());
    EXPECT_TRUE(form.RadCompact->isChecked());
    form.DateTimePicker->setDate(QDate(2024, 2, 10));
    form.RadDetailed->setChecked(true);
    form.BtnOK->click();
    // The month and year come from the picker, the owner from the environment, and "detailed" from
    // the chosen radio button.
    EXPECT_EQ(v5.Received(1), QStringList{"GETORDERSLOG|2|2024|user@example.org|detailed"});
    EXPECT_EQ(ui.opened, QStringList{dir.path() + "/work/Journal.htm"});
    // No wait window is left open after the fetch.
    EXPECT_EQ(ui.waitOpen, 0);

    port = server.Port(); // version 6: the simple journal fetches nothing
    form.BtnOK->click();
    EXPECT_EQ(ui.opened.size(), 1);
    EXPECT_TRUE(server.Received().isEmpty());
}

TEST_F(JournalFormsTest, MonthNamesFollowTheLanguageFile)
{
    struct Case
    {
        const char *language;
        QString december;
    };
    const Case cases[] = {{"Deutsch", "Dez"}, {"English", "Dec"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // Language files come from the built binaries' folder. After the cases English is loaded
        // again, so later tests see the texts they expect.
        ASSERT_TRUE(LoadLanguage(c.language, qvtest::binaryPath("bin/Languages")));
        TJournalForm form(env, ui);
        form.DateTimePicker->setDate(QDate(2024, 12, 10));
        EXPECT_TRUE(form.DateTimePicker->text().startsWith(c.december)) << form.DateTimePicker->text().toStdString();
        EXPECT_TRUE(form.DateTimePicker->text().endsWith("2024"));
    }
    ASSERT_TRUE(LoadEnglishTexts());
}

TEST_F(JournalFormsTest, BothWindowsRenderOffscreen)
{
    TJournalForm simple(env, ui);
    simple.show();
    const QImage a = simple.grab().toImage();
    EXPECT_FALSE(a.isNull());
    EXPECT_GT(a.width(), 100);

    TfrmFaxDetailedJournal detailed(env, ui);
    ASSERT_TRUE(detailed.LoadFaxesList(begin, end));
    detailed.vstHistory->expandAll();
    detailed.show();
    const QImage b = detailed.grab().toImage();
    EXPECT_GE(b.width(), 702);
    EXPECT_GE(b.height(), 539);
}

TEST_F(JournalFormsTest, ControllerOpensTheJournalTheServerOffers)
{
    TJournalWindows windows(env, ui);
    windows.ShowJournalForm(); // version 6: the detailed journal of today
    ASSERT_TRUE(windows.DetailedJournal());
    EXPECT_TRUE(windows.DetailedJournal()->isVisible());
    EXPECT_FALSE(windows.JournalForm());
    // 45356 is the fixed clock's day, eight after the begin day 45348, and both bounds fall on it.
    EXPECT_EQ(server.Received(1), QStringList{"GETXMLORDERSLOG|45356.000000000|45356.999988426|user@example.org"});

    EXPECT_TRUE(windows.ShowDetailedJournalForm(QDateTime(), QDateTime(), true));
    ASSERT_TRUE(windows.PendingJournal());
    EXPECT_TRUE(windows.PendingJournal()->PendingsFaxesMode());
    EXPECT_EQ(windows.PendingJournal()->vstHistory->topLevelItemCount(), 3);

    // A server greeting as version 4 makes the controller open the simple journal, without any
    // message.
    FakeFaxServer v4(dir.path() + "/replies4", {"--greeting", "200 QUORVANE 4.1"});
    ASSERT_TRUE(v4.IsRunning());
    port = v4.Port();
    windows.ShowJournalForm();
    ASSERT_TRUE(windows.JournalForm());
    EXPECT_TRUE(windows.JournalForm()->isVisible());
    EXPECT_TRUE(ui.messages.isEmpty());

    // With the port closed one unreachable-server message is shown, the pending window stays
    // hidden and no wait window is left open.
    port = ClosedPort();
    windows.ShowJournalForm();
    // the server, the connection's words and the next step
    EXPECT_EQ(ui.messages, QStringList{UnreachableFaxServerBox(port)});
    EXPECT_FALSE(windows.ShowDetailedJournalForm(QDateTime(), QDateTime(), true));
    ASSERT_TRUE(windows.PendingJournal());
    EXPECT_FALSE(windows.PendingJournal()->isVisible());
    EXPECT_EQ(ui.waitOpen, 0);
}

// The pending faxes asked for again (a second click) while their window still loads from a slow
// server: the window that loads is replaced, and lives on until its load has returned.
TEST_F(JournalFormsTest, AWindowReplacedWhileItLoadsLivesUntilItsLoadReturns)
{
    // The slow server sends its pending reply bit by bit. The reply timeout is cut to 1000 ms, and
    // ScopedState restores the old timeouts when the test ends.
    FakeFaxServer slow(dir.path() + "/slow-replies", {"--trickle", "0.05"});
    ASSERT_TRUE(slow.IsRunning());
    slow.SetReply("GETXMLPENDINGLOG.trickle", "<Orders>");
    port = slow.Port();
    TFaxTCPClient::TTimeouts timeouts;
    timeouts.ReplyMs = 1000;
    const qvtest::ScopedState shortWait(TFaxTCPClient::SetTimeouts, timeouts, TFaxTCPClient::Timeouts());
    TJournalWindows windows(env, ui);
    QPointer<TfrmFaxDetailedJournal> first;
    QPointer<TfrmFaxDetailedJournal> second;
    // The timer can fire while the first call is still loading only if that load runs the event
    // loop. The nested call then replaces the pending window.
    QTimer::singleShot(300, [&] {
        first = windows.PendingJournal();
        windows.ShowDetailedJournalForm(QDateTime(), QDateTime(), true);
        second = windows.PendingJournal();
    });
    // The outer call, whose window was replaced, returns false. Its window stays hidden and is
    // deleted only after its load returns, within five seconds.
    EXPECT_FALSE(windows.ShowDetailedJournalForm(QDateTime(), QDateTime(), true));
    ASSERT_TRUE(first);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(windows.PendingJournal(), second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
}
