/*
 * Tests the fax journal's client logic. It covers parsing the orders-log XML into orders with
 * their jobs, formatting serial day-number times for a locale, mapping states to images and hints,
 * and deciding popup-menu enablement. It also sends journal commands and loads logs and monthly
 * reports through a fake server. The server-backed tests share a fixture whose environment
 * callbacks read fixture fields at call time, so a test can switch the port, owner or IP flag
 * between calls and the next call sees the change. Server traffic is checked as the request lines
 * the fake server recorded, in order.
 */
#include "client/faxserver/FaxJournalLoader.h"
#include "client/faxserver/FaxJournalLog.h"
#include "client/faxserver/JournalCommands.h"
#include "client/faxserver/JournalPopupRules.h"
#include "client/faxserver/JournalStatus.h"
#include "client/faxserver/MonthlyJournalReport.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/common/FakeFaxServer.h"
#include "tests/client/common/RecordingFaxServerUi.h"
#include "tests/client/common/UnreachableFaxServer.h"
#include "tests/common/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Shared fixture holding five orders; the parse tests rely on that count, on the pending subset at
// file positions 1, 3 and 5, and on the jobs of the second order.
QString fixturePath() { return qvtest::sourcePath("tests/client/fixtures/FaxXMLOrdersLog.xml"); }

// Fixed German locale passed to the parser and formatters, so the expected strings do not depend
// on the machine's system locale.
const QLocale kGerman(QLocale::German, QLocale::Germany);

QString german(const QDateTime &t)
{
    // Expected text is the short date, one space, then the short time, both in German format, so
    // seconds never appear.
    return kGerman.toString(t.date(), QLocale::ShortFormat) + " " + kGerman.toString(t.time(), QLocale::ShortFormat);
}

// A fake fax server and an environment that points at it.
class JournalServerTest : public ::testing::Test
{
protected:
    // Every callback captures this and reads the member when it is called, not when it is set. The
    // fixed Now makes the send-now delay predictable: it goes out at minute precision with the
    // seconds dropped.
    JournalServerTest()
    {
        env = TFaxServerEnvironment::Defaults();
        env.IsIP = [this] { return isIP; };
        env.ServerIP = [] { return QString("127.0.0.1"); };
        env.ServerPort = [this] { return port; };
        env.WorkTempFolder = [this] { return dir.path() + "/"; };
        env.OwnerEmail = [this] { return owner; };
        env.Now = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 31)); };
    }
    // Texts are loaded per test because other tests switch languages, and the port is only known
    // once the fake server is up.
    void SetUp() override
    {
        ASSERT_TRUE(LoadEnglishTexts());
        ASSERT_TRUE(server.IsRunning());
        port = server.Port();
    }

    // Declared before the server because members initialise in declaration order, and the server's
    // reply folder lies inside this directory.
    QTemporaryDir dir;
    FakeFaxServer server{dir.path() + "/replies"};
    TFaxServerEnvironment env;
    RecordingFaxServerUi ui;
    // Read through env.IsIP; when false, the loader gives up without any message.
    bool isIP = true;
    // Zero until SetUp copies the fake server's port; tests replace it with ClosedPort() to make
    // the server unreachable.
    int port = 0;
    // Emptying it makes loads and reports stop before contacting the server.
    QString owner = "user@example.org";
};

} // namespace

// A full parse (pending false) keeps all five orders and attaches their jobs. Orders get their
// 1-based position in the file as Index, while job rows carry Index 0.
TEST(FaxJournalLog, OrdersWithTheirJobs)
{
    ASSERT_TRUE(LoadEnglishTexts());
    QList<TFaxJournalOrder> orders;
    ASSERT_TRUE(TFaxJournalLog::ParseFaxesListXml(fixturePath(), false, orders, kGerman));
    ASSERT_EQ(orders.size(), 5);
    const TFaxJournalRecord &first = orders[0].Order;
    EXPECT_EQ(first.Index, 1);
    EXPECT_EQ(first.OrderID, "ORD-1001");
    EXPECT_EQ(first.Subject, "Quarterly figures");
    EXPECT_EQ(first.CreationTime, german(QDateTime(QDate(2024, 2, 26), QTime(10, 30))));
    EXPECT_EQ(first.DelayedDeliveryTime, "On hold"); // text 434: delivery date in 2050
    EXPECT_EQ(first.MessageID, "MSG-1001");

    const TFaxJournalOrder &second = orders[1];
    EXPECT_EQ(second.Order.Receiver, "Miller & Sons");
    // An order without a delay value yields an empty string, not a formatted date.
    EXPECT_EQ(second.Order.DelayedDeliveryTime, "");
    ASSERT_EQ(second.Jobs.size(), 2);
    EXPECT_EQ(second.Jobs[1].JobID, "JOB-22");
    EXPECT_EQ(second.Jobs[1].Status, "Error");
    EXPECT_EQ(second.Jobs[1].ErrorMessage, "Line busy");
    EXPECT_EQ(second.Jobs[1].CreationTime, german(QDateTime(QDate(2024, 2, 26), QTime(12, 9))));
    EXPECT_EQ(second.Jobs[1].Index, 0);

    EXPECT_EQ(orders[2].Order.DelayedDeliveryTime, german(QDateTime(QDate(2024, 3, 1), QTime(9, 0))));
    EXPECT_EQ(orders[2].Order.MassFaxID, "MF-7");
    EXPECT_EQ(orders[4].Order.DelayedDeliveryTime, "");
    EXPECT_TRUE(orders[4].Jobs.isEmpty());
}

// Pending mode keeps only some orders, but their Index stays the position in the file (1, 3, 5)
// rather than being renumbered 1, 2, 3, and no jobs are attached.
TEST(FaxJournalLog, PendingModeKeepsFilePositionsAndDropsJobs)
{
    QList<TFaxJournalOrder> orders;
    ASSERT_TRUE(TFaxJournalLog::ParseFaxesListXml(fixturePath(), true, orders, kGerman));
    ASSERT_EQ(orders.size(), 3);
    EXPECT_EQ(orders[0].Order.Index, 1);
    EXPECT_EQ(orders[1].Order.Index, 3);
    EXPECT_EQ(orders[2].Order.Index, 5);
    for (const auto &o : orders)
        EXPECT_TRUE(o.Jobs.isEmpty());
}

TEST(FaxJournalLog, BadFilesAndTimes)
{
    ASSERT_TRUE(LoadEnglishTexts());
    QTemporaryDir dir;
    // Pre-filled with one order to show that a failed parse still clears the output list.
    QList<TFaxJournalOrder> orders{TFaxJournalOrder()};
    EXPECT_FALSE(TFaxJournalLog::ParseFaxesListXml(dir.path() + "/missing.xml", false, orders));
    EXPECT_TRUE(orders.isEmpty());
    qvtest::writeFile(dir.path() + "/broken.xml", "<Orders><Order State=\"unsent\">A</Ord");
    // Truncated XML makes the parse fail.
    EXPECT_FALSE(TFaxJournalLog::ParseFaxesListXml(dir.path() + "/broken.xml", false, orders));
    qvtest::writeFile(dir.path() + "/empty.xml", "<Orders/>");
    // A well-formed but empty root succeeds and yields no orders.
    EXPECT_TRUE(TFaxJournalLog::ParseFaxesListXml(dir.path() + "/empty.xml", false, orders));
    EXPECT_TRUE(orders.isEmpty());

    EXPECT_EQ(TFaxJournalLog::FormatTime("abc", kGerman), "");
    // A comma as the decimal separator is not accepted even with the German locale, so the result
    // is empty.
    EXPECT_EQ(TFaxJournalLog::FormatTime("45348,5", kGerman), "");
    // Zero, even with surrounding spaces, or an empty value means no delay and gives an empty
    // string.
    EXPECT_EQ(TFaxJournalLog::FormatDelay(" 0 ", kGerman), "");
    EXPECT_EQ(TFaxJournalLog::FormatDelay("", kGerman), "");
    EXPECT_EQ(TFaxJournalLog::FormatDelay("55000", kGerman), "On hold"); // 2050-07-29
    // A whole day number without a fraction formats as that date at midnight.
    EXPECT_EQ(TFaxJournalLog::FormatDelay("55200", kGerman), german(QDateTime(QDate(2051, 2, 16), QTime(0, 0))));
}

TEST(FaxJournalLog, TimesShowHoursAndMinutes)
{
    // 45348.4375 is 26 February 2024, 10:30.
    struct Case
    {
        QLocale locale;
        QString expected;
    };
    // The C locale gives an abbreviated month name and a four-digit year; German short format
    // gives day.month.two-digit year.
    const Case cases[] = {
        {QLocale::c(), "26 Feb 2024 10:30"},
        {QLocale(QLocale::German, QLocale::Germany), "26.02.24 10:30"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(TFaxJournalLog::FormatTime("45348.4375", c.locale), c.expected);
    }
}

TEST(FaxJournalLog, WithoutASystemLocaleTheLanguageFileNamesTheMonths)
{
    struct Case
    {
        const char *language;
        QLocale system;
        QLocale::Language shown;
    };
    // With a C system locale, the loaded language file decides the language of month names; any
    // other system locale wins over the language file.
    const Case cases[] = {
        {"Deutsch", QLocale::c(), QLocale::German},
        {"English", QLocale::c(), QLocale::English},
        {"English", QLocale(QLocale::German, QLocale::Germany), QLocale::German},
        {"Deutsch", QLocale(QLocale::French, QLocale::France), QLocale::French},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(LoadLanguage(c.language, qvtest::binaryPath("bin/Languages")));
        EXPECT_EQ(TFaxJournalLog::DisplayLocale(c.system).language(), c.shown);
    }
    // Restores English so later tests in the same process see the texts they expect.
    ASSERT_TRUE(LoadEnglishTexts());
}

TEST(JournalStatus, ImagesAndHints)
{
    ASSERT_TRUE(LoadEnglishTexts());
    // State matching ignores case. A known state without its own text ("ok") uses the state itself
    // as hint, and unknown or empty states get image -1 and no hint.
    const struct
    {
        const char *state;
        int image;
        QString hint;
    } cases[] = {{"unsent", 2, GetLanguageText(413)},
                 {"Finished", 5, GetLanguageText(51007)},
                 {"ERROR", 3, GetLanguageText(55)},
                 {"ok", 4, "ok"},
                 {"canceled", 6, GetLanguageText(414)},
                 {"sending", -1, ""},
                 {"", -1, ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(TJournalStatus::ImageIndex(c.state), c.image) << c.state;
        EXPECT_EQ(TJournalStatus::Hint(c.state), c.hint) << c.state;
    }
}

// Each row gives the record, whether it is an order, the pending flag and the expected visibility
// and enablement; Send now's visibility is checked against the cancel column.
TEST(JournalPopupRules, EnablementTable)
{
    auto order = [](const char *msg, const char *mass, const char *delay, const char *state) {
        TFaxJournalRecord r;
        r.MessageID = msg;
        r.MassFaxID = mass;
        r.DelayedDeliveryTime = delay;
        r.Status = state;
        return r;
    };
    auto job = [](const char *id, const char *state) {
        TFaxJournalRecord r;
        r.JobID = id;
        r.Status = state;
        return r;
    };
    using R = TJournalPopupRules;
    // Cancel and Send now are visible for any selected order. They are enabled only for an unsent
    // order (any case) that has a message or mass-fax ID and a non-empty delay. Send again is
    // visible for jobs outside pending mode and enabled only for an errored job with an ID.
    const struct
    {
        const char *name;
        std::optional<TFaxJournalRecord> record;
        bool isOrder, pending;
        bool cancelVisible, cancelEnabled, sendNowEnabled, sendAgainVisible, sendAgainEnabled;
    } cases[] = {
        {"nothing selected", std::nullopt, true, false, false, false, false, false, false},
        {"held order", order("M", "", "held", "unsent"), true, false, true, true, true, false, false},
        {"mass-fax order only", order("", "MF", "01.03.24 09:00", "Unsent"), true, true, true, true, true, false,
         false},
        {"order without delay", order("M", "", "", "unsent"), true, false, true, false, false, false, false},
        {"order without ids", order("", "", "held", "unsent"), true, false, true, false, false, false, false},
        {"finished order", order("M", "", "held", "finished"), true, false, true, false, false, false, false},
        {"failed job", job("J", "error"), false, false, false, false, false, true, true},
        {"failed job, pending mode", job("J", "error"), false, true, false, false, false, false, false},
        {"sent job", job("J", "ok"), false, false, false, false, false, true, false},
        {"failed job without id", job("", "ERROR"), false, false, false, false, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A null record stands for no selection.
        const R r = R::For(c.record ? &*c.record : nullptr, c.isOrder, c.pending);
        EXPECT_EQ(r.CancelVisible, c.cancelVisible);
        EXPECT_EQ(r.SendNowVisible, c.cancelVisible);
        EXPECT_EQ(r.CancelEnabled, c.cancelEnabled);
        EXPECT_EQ(r.SendNowEnabled, c.sendNowEnabled);
        EXPECT_EQ(r.SendAgainVisible, c.sendAgainVisible);
        EXPECT_EQ(r.SendAgainEnabled, c.sendAgainEnabled);
    }
}

// Six commands succeed and the empty SendAgain sends nothing, so exactly six lines are awaited.
TEST_F(JournalServerTest, CommandsSendTheirExactLines)
{
    TFaxJournalRecord massFax;
    massFax.MessageID = "MSG-1003";
    massFax.MassFaxID = "MF-7";
    TFaxJournalRecord single;
    single.MessageID = "MSG-1001";
    TFaxJournalRecord failedJob;
    failedJob.JobID = "JOB-22";
    TJournalCommands commands(env, ui);

    // With a mass-fax ID, Cancel asks a question: yes cancels the whole mass fax, no cancels only
    // the selected order by its message ID.
    ui.answerYes = true;
    EXPECT_TRUE(commands.Cancel(nullptr, massFax));
    ui.answerYes = false;
    EXPECT_TRUE(commands.Cancel(nullptr, massFax)); // "No": only the selected order
    EXPECT_TRUE(commands.Cancel(nullptr, single));  // no question without a mass fax
    ui.answerYes = true;
    // Send now sets the delay to Now as day.month.year hours:minutes. For a mass fax it asks first
    // and, answered yes, targets the mass fax.
    EXPECT_TRUE(commands.SendNow(nullptr, massFax));
    EXPECT_TRUE(commands.SendNow(nullptr, single));
    EXPECT_TRUE(commands.SendAgain(failedJob));
    // A record without a job ID is refused before anything is sent.
    EXPECT_FALSE(commands.SendAgain(TFaxJournalRecord()));

    EXPECT_EQ(server.Received(6), (QStringList{"CANCELMASSFAX|MF-7", "CANCELORDER|MSG-1003", "CANCELORDER|MSG-1001",
                                               "SETMASSFAXDELAY|MF-7|05.03.2024 14:07",
                                               "SETORDERDELAY|MSG-1001|05.03.2024 14:07", "SENDJOBAGAIN|JOB-22"}));
    // Only the three mass-fax calls asked: two cancel prompts and one send-now prompt, each built
    // as title text, colon and space, then the shared text.
    EXPECT_EQ(ui.questions, (QStringList{GetLanguageText(20051) + ": " + GetLanguageText(20045),
                                         GetLanguageText(20051) + ": " + GetLanguageText(20045),
                                         GetLanguageText(20050) + ": " + GetLanguageText(20045)}));
    // With the port closed, the same single-order cancel reports failure.
    port = ClosedPort();
    EXPECT_FALSE(commands.Cancel(nullptr, single));
}

TEST_F(JournalServerTest, LoaderFetchesPeriodOrPendingLog)
{
    // Both replies carry the same fixture; the pending flag decides which request is sent and how
    // many orders are kept.
    server.SetReply("GETXMLORDERSLOG", qvtest::readFile(fixturePath()));
    server.SetReply("GETXMLPENDINGLOG", qvtest::readFile(fixturePath()));
    TFaxJournalLoader loader(env, ui);
    QList<TFaxJournalOrder> orders;
    const QDateTime begin(QDate(2024, 2, 26), QTime(0, 0)), end(QDate(2024, 2, 26), QTime(23, 59, 59));
    // After the parent come the pending flag, whether to show the wait dialog, then the period.
    EXPECT_TRUE(loader.Load(nullptr, false, true, begin, end, orders));
    EXPECT_EQ(orders.size(), 5);
    EXPECT_TRUE(loader.Load(nullptr, true, false, begin, end, orders));
    EXPECT_EQ(orders.size(), 3);
    // The period is sent as serial day numbers with nine decimals: midnight gives 45348.000000000,
    // and 23:59:59 gives 45348 + 86399/86400 = 45348.999988426. The pending log sends only the
    // owner.
    EXPECT_EQ(server.Received(2), (QStringList{"GETXMLORDERSLOG|45348.000000000|45348.999988426|user@example.org",
                                               "GETXMLPENDINGLOG|user@example.org"}));
    // Only the first load asked for the wait dialog, and every dialog opened was closed again.
    EXPECT_EQ(ui.waits, QStringList{GetLanguageText(169)});
    EXPECT_EQ(ui.waitOpen, 0);
    EXPECT_TRUE(ui.messages.isEmpty());

    owner.clear(); // transport not connected: nothing, silently
    EXPECT_FALSE(loader.Load(nullptr, false, true, begin, end, orders));
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(ui.waitOpen, 0);

    owner = "user@example.org";
    port = ClosedPort();
    // An unreachable server is reported once in a message box, and the wait dialog is closed even
    // on failure.
    EXPECT_FALSE(loader.Load(nullptr, true, true, begin, end, orders));
    // the server, the connection's words and the next step
    EXPECT_EQ(ui.messages, QStringList{UnreachableFaxServerBox(port)});
    EXPECT_EQ(ui.waitOpen, 0);

    // Without IP the load fails with no message at all.
    isIP = false;
    ui.messages.clear();
    EXPECT_FALSE(loader.Load(nullptr, false, true, begin, end, orders));
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(JournalServerTest, MonthlyReportOnlyFromVersion4Or5Servers)
{
    // The report needs a server that greets as version 4 or 5. This one has its own reply folder,
    // so its recorded requests are kept apart from the default server's.
    FakeFaxServer v5(dir.path() + "/replies5", {"--greeting", "200 Quorvane 5.0"});
    ASSERT_TRUE(v5.IsRunning());
    v5.SetReply("GETORDERSLOG", "<html>February</html>");
    port = v5.Port();
    TMonthlyJournalReport report(env, ui);
    EXPECT_EQ(report.Show(nullptr, QDate(2024, 2, 17), true), TMonthlyJournalReport::Opened);
    // The request carries month number, year and owner, then detailed or compact according to
    // Show's last argument.
    EXPECT_EQ(v5.Received(1), QStringList{"GETORDERSLOG|2|2024|user@example.org|detailed"});
    // The reply is written to Journal.htm in the work folder, and that path is handed to the UI to
    // open.
    EXPECT_EQ(ui.opened, QStringList{dir.path() + "/Journal.htm"});
    EXPECT_EQ(qvtest::readFile(dir.path() + "/Journal.htm"), "<html>February</html>");
    EXPECT_EQ(report.Show(nullptr, QDate(2024, 12, 1), false), TMonthlyJournalReport::Opened);
    EXPECT_EQ(v5.Received(2).last(), "GETORDERSLOG|12|2024|user@example.org|compact");
    EXPECT_EQ(ui.waitOpen, 0);

    port = server.Port(); // greets as version 6: nothing is fetched
    EXPECT_EQ(report.Show(nullptr, QDate(2024, 2, 1), false), TMonthlyJournalReport::WrongServerVersion);
    port = ClosedPort();
    EXPECT_EQ(report.Show(nullptr, QDate(2024, 2, 1), false), TMonthlyJournalReport::Unreachable);
    owner.clear();
    // NoOwner is returned while the port is still closed, so the owner is checked before any
    // connection is attempted.
    EXPECT_EQ(report.Show(nullptr, QDate(2024, 2, 1), false), TMonthlyJournalReport::NoOwner);
    // The version check alone sends no request line to the default server.
    EXPECT_TRUE(server.Received().isEmpty());
    EXPECT_EQ(ui.opened.size(), 2);
    EXPECT_TRUE(ui.messages.isEmpty());
}
