/*
 * Exercises the static calls of TFaxTCPClient against FakeFaxServer, which records each line it
 * receives and answers from replies set per command under a temporary folder. The tests cover the
 * exact line each call sends, how the greeting is parsed, byte-exact file replies, trimmed text
 * replies, the refusal of arguments holding separators or line ends, and failures against closed,
 * silent, stalling or resetting servers. They also cover the log line and translated text a
 * failure leaves, and the time, memory and event-loop bounds on replies that trickle or flood.
 * Timeouts are global to TFaxTCPClient, so each test that changes them does so through
 * ScopedState, which restores the previous values when it leaves scope.
 */
#include "client/faxserver/FaxTCPClient.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tests/client/common/FakeFaxServer.h"
#include "tests/common/LogCapture.h"
#include "tests/common/ResponsivenessProbe.h"
#include "tests/common/ScopedState.h"
#include "tests/common/TestSupport.h"
#include "transports/core/ConnectionFailureText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Short waits so the time-out cases finish quickly.
TFaxTCPClient::TTimeouts shortTimeouts()
{
    // Only the greeting and idle waits are shortened, to 400 ms each; every other field keeps its
    // default.
    TFaxTCPClient::TTimeouts t;
    t.GreetingMs = 400;
    t.IdleMs = 400;
    return t;
}

class FaxTCPClientTest : public ::testing::Test
{
protected:
    // The replies folder is handed to each FakeFaxServer, and file() names paths inside the
    // temporary folder, so everything the tests write is removed with dir.
    QString replies() const { return dir.path() + "/replies"; }
    QString file(const QString &name) const { return dir.path() + "/" + name; }
    QTemporaryDir dir;
};

// One command to check: the line the server must record, and a call that gets the server's host
// and port plus a folder for any file the reply is written to.
struct CommandCase
{
    const char *expectedLine;
    std::function<bool(const QString &host, int port, const QString &folder)> call;
};

} // namespace

TEST_F(FaxTCPClientTest, EveryCommandSendsItsExactLine)
{
    FakeFaxServer server(replies());
    ASSERT_TRUE(server.IsRunning());
    server.SetReply("GETTEMPLATE/cover page.rtf", "{\\rtf1 Cover}"); // a template that arrives empty is none
    // 2024-03-05 07:09:41 must be sent as "05.03.2024 07:09", day first and without the seconds.
    const QDateTime delay(QDate(2024, 3, 5), QTime(7, 9, 41));
    // The expected line gives 2024-01-01 00:00:00 as 45292.000000000 and 23:59:59 as
    // 45292.999988426, the fraction being 86399 / 86400 of a day printed with nine decimals.
    const QDateTime dayStart(QDate(2024, 1, 1), QTime(0, 0, 0));
    const QDateTime dayEnd(QDate(2024, 1, 1), QTime(23, 59, 59));
    // Receives the text of the two calls that return text instead of writing a file.
    QString text;
    const std::vector<CommandCase> cases = {
        {"GETTEMPLATEXML",
         [](auto h, int p, auto f) { return TFaxTCPClient::GetTemplateListFromServer(f + "/l.xml", h, p); }},
        {"GETTEMPLATE|cover page.rtf",
         [](auto h, int p, auto f) {
             return TFaxTCPClient::GetTemplateFromServer(f + "/c.rtf", "cover page.rtf", h, p);
         }},
        {"GETEXTENSIONXML",
         [](auto h, int p, auto f) { return TFaxTCPClient::GetExtensionsFromServer(f + "/e.xml", h, p); }},
        {"GETORDERSTATE|MSG-1",
         [&](auto h, int p, auto) { return TFaxTCPClient::GetOrderStateFromServer(text, "MSG-1", h, p); }},
        {"CANCELORDER|MSG-1", [](auto h, int p, auto) { return TFaxTCPClient::CancelOrderOnServer("MSG-1", h, p); }},
        {"CANCELMASSFAX|MF-7", [](auto h, int p, auto) { return TFaxTCPClient::CancelMassFaxOnServer("MF-7", h, p); }},
        {"SENDJOBAGAIN|A|B",
         [](auto h, int p, auto) {
             // The job ids are sent joined by '|', giving "SENDJOBAGAIN|A|B".
             return TFaxTCPClient::SetJobsSendAgainOnServer({"A", "B"}, h, p);
         }},
        {"SETORDERDELAY|MSG-1|05.03.2024 07:09",
         [&](auto h, int p, auto) { return TFaxTCPClient::SetOrderDelayOnServer("MSG-1", delay, h, p); }},
        {"SETMASSFAXDELAY|MF-7|05.03.2024 07:09",
         [&](auto h, int p, auto) { return TFaxTCPClient::SetMassFaxDelayOnServer("MF-7", delay, h, p); }},
        {"GETXMLORDERSLOG|45292.000000000|45292.999988426|user@example.org",
         [&](auto h, int p, auto f) {
             return TFaxTCPClient::GetOrdersXMLLogFromServer(dayStart, dayEnd, "user@example.org", f + "/o.xml", h, p);
         }},
        {"GETXMLPENDINGLOG|user@example.org",
         [](auto h, int p, auto f) {
             return TFaxTCPClient::GetPendingsXMLLogFromServer("user@example.org", f + "/p.xml", h, p);
         }},
        {"GETORDERSLOG|3|2024|user@example.org|compact",
         [](auto h, int p, auto f) {
             return TFaxTCPClient::GetOrdersLogFromServer(3, 2024, "user@example.org", "compact", f + "/j.htm", h, p);
         }},
        {"GETJOBPDF|J-9", [](auto h, int p, auto f) { return TFaxTCPClient::GetJobPDF("J-9", f + "/j.tif", h, p); }},
        {"GETMINCLIENTVERSION",
         [&](auto h, int p, auto) { return TFaxTCPClient::GetMinClientVersionFromServer(text, h, p); }},
        {"GETMASSFAXLOG|MF-7",
         [](auto h, int p, auto f) { return TFaxTCPClient::GetMassFaxLogFromServer("MF-7", f + "/m.xml", h, p); }},
        {"GETORDERLOG|MSG-1",
         [](auto h, int p, auto f) { return TFaxTCPClient::GetOrderLogFromServer("MSG-1", f + "/o1.xml", h, p); }},
        {"GETORDERLOGEX|45292|45300|user@example.org|detailed",
         [](auto h, int p, auto f) {
             // This call takes day numbers as integers and sends them without decimals, unlike the
             // XML orders log above.
             return TFaxTCPClient::GetOrdersLogFromServerEx(45292, 45300, "user@example.org", "detailed", f + "/x.htm",
                                                            h, p);
         }},
    };
    // n counts the commands sent so far; each case must add exactly one line, and that line must
    // be the last one the server recorded.
    int n = 0;
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.expectedLine);
        EXPECT_TRUE(c.call(server.Host(), server.Port(), dir.path()));
        const QStringList lines = server.Received(++n);
        ASSERT_EQ(lines.size(), n);
        EXPECT_EQ(lines.last().toStdString(), c.expectedLine);
    }
}

// The first "200" anywhere in the greeting is removed before trimming: "  Quorvane 4.1 200 "
// becomes "  Quorvane 4.1  " and then "Quorvane 4.1", while in "200 Quorvane 200 6.1" only the
// leading one goes.
TEST_F(FaxTCPClientTest, GreetingLosesItsFirst200AndIsTrimmed)
{
    const struct
    {
        const char *greeting;
        const char *expected;
    } cases[] = {
        {"200 Quorvane 6.0", "Quorvane 6.0"},
        {"Quorvane 5.0", "Quorvane 5.0"},
        {"  Quorvane 4.1 200 ", "Quorvane 4.1"},
        {"200 Quorvane 200 6.1", "Quorvane 200 6.1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.greeting);
        FakeFaxServer server(replies(), {"--greeting", c.greeting});
        ASSERT_TRUE(server.IsRunning());
        EXPECT_EQ(TFaxTCPClient::TCPConnectCheck(server.Host(), server.Port()).toStdString(), c.expected);
    }
}

// With hold 0 the close ends the read, and the bytes received count as the greeting; with hold 30
// the 400 ms greeting wait expires long before the server closes, and the result is empty.
TEST_F(FaxTCPClientTest, AGreetingWithoutLineEndEndsWithTheCloseOrTheGreetingsDeadline)
{
    const qvtest::ScopedState shortWaits(TFaxTCPClient::SetTimeouts, shortTimeouts(), TFaxTCPClient::Timeouts());
    const struct
    {
        const char *hold; // seconds the server keeps the connection after the greeting's bytes
        const char *expected;
    } cases[] = {
        {"0", "Quorvane 6.0"}, // closed at once: what came is the greeting
        {"30", ""},            // kept open: the greeting's wait ends
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hold);
        FakeFaxServer server(replies(), {"--partial-greeting", "--hold", c.hold});
        ASSERT_TRUE(server.IsRunning());
        EXPECT_EQ(TFaxTCPClient::TCPConnectCheck(server.Host(), server.Port()).toStdString(), c.expected);
    }
}

TEST_F(FaxTCPClientTest, FileReplyIsStoredByteForByteAndEmptyReplyCounts)
{
    FakeFaxServer server(replies());
    ASSERT_TRUE(server.IsRunning());
    // The length is passed explicitly because the literal has a NUL in it, which the C-string
    // constructor would stop at; NUL, CR LF, 0x01 and 0xff followed by 300000 bytes show the reply
    // is stored raw, not as text, across many reads.
    QByteArray binary("II*\0\r\n\x01\xff", 9);
    binary += QByteArray(300000, 'x');
    server.SetReply("GETJOBPDF/J1", binary);
    server.SetReply("GETJOBPDF/EMPTY", "");

    EXPECT_TRUE(TFaxTCPClient::GetJobPDF("J1", file("j1.tif"), server.Host(), server.Port()));
    EXPECT_EQ(qvtest::readFile(file("j1.tif")), binary);

    // The old content must be replaced by an empty file, because an empty reply counts as success.
    qvtest::writeFile(file("empty.tif"), "old content");
    EXPECT_TRUE(TFaxTCPClient::GetJobPDF("EMPTY", file("empty.tif"), server.Host(), server.Port()));
    EXPECT_TRUE(QFile::exists(file("empty.tif")));
    EXPECT_EQ(QFile(file("empty.tif")).size(), 0);
}

TEST_F(FaxTCPClientTest, TextReplyIsTrimmedAndMayBeEmpty)
{
    FakeFaxServer server(replies());
    ASSERT_TRUE(server.IsRunning());
    // The leading blanks and the trailing "\r\n\x01" are stripped, leaving "sent ok"; "UNKNOWN"
    // has no reply set, yet the call succeeds and overwrites the old state with an empty string.
    server.SetReply("GETORDERSTATE/M1", " \t sent ok\r\n\x01");
    server.SetReply("GETMINCLIENTVERSION", "6.0.0.12\r\n");
    QString state = "stale";
    EXPECT_TRUE(TFaxTCPClient::GetOrderStateFromServer(state, "M1", server.Host(), server.Port()));
    EXPECT_EQ(state, "sent ok");
    EXPECT_TRUE(TFaxTCPClient::GetOrderStateFromServer(state, "UNKNOWN", server.Host(), server.Port()));
    EXPECT_EQ(state, "");
    QString version;
    EXPECT_TRUE(TFaxTCPClient::GetMinClientVersionFromServer(version, server.Host(), server.Port()));
    EXPECT_EQ(version, "6.0.0.12");
}

// Each refused call fails before anything is sent, as the server's first recorded line afterwards
// shows; an empty job list is refused as well.
TEST_F(FaxTCPClientTest, ArgumentsThatWouldInjectCommandsAreRefused)
{
    FakeFaxServer server(replies());
    ASSERT_TRUE(server.IsRunning());
    const QString h = server.Host();
    const int p = server.Port();
    QString state;
    EXPECT_FALSE(TFaxTCPClient::CancelOrderOnServer("A|B", h, p));
    EXPECT_FALSE(TFaxTCPClient::CancelOrderOnServer("A\r\nCANCELMASSFAX|X", h, p));
    EXPECT_FALSE(TFaxTCPClient::GetOrderStateFromServer(state, "A\nB", h, p));
    EXPECT_FALSE(TFaxTCPClient::SetJobsSendAgainOnServer({"A", "B\r"}, h, p));
    EXPECT_FALSE(TFaxTCPClient::GetPendingsXMLLogFromServer("a|b@example.org", file("p.xml"), h, p));
    EXPECT_FALSE(TFaxTCPClient::SetJobsSendAgainOnServer({}, h, p));
    // Only the harmless command after them reaches the server.
    EXPECT_TRUE(TFaxTCPClient::CancelOrderOnServer("OK", h, p));
    EXPECT_EQ(server.Received(1), QStringList{"CANCELORDER|OK"});
}

TEST_F(FaxTCPClientTest, UnreachableOrBrokenServerFails)
{
    const qvtest::ScopedState shortWaits(TFaxTCPClient::SetTimeouts, shortTimeouts(), TFaxTCPClient::Timeouts());
    // Nothing listens on the closed port; TCPConnectCheck reports failure as an empty string, for
    // an empty host too.
    const int closed = ClosedPort();
    EXPECT_EQ(TFaxTCPClient::TCPConnectCheck("127.0.0.1", closed), "");
    EXPECT_FALSE(TFaxTCPClient::CancelOrderOnServer("M1", "127.0.0.1", closed));
    EXPECT_FALSE(TFaxTCPClient::GetJobPDF("J1", file("closed.tif"), "127.0.0.1", closed));
    // A download that never connects creates no file.
    EXPECT_FALSE(QFile::exists(file("closed.tif")));
    EXPECT_EQ(TFaxTCPClient::TCPConnectCheck("", 13000), "");

    FakeFaxServer silent(replies(), {"--no-greeting"});
    ASSERT_TRUE(silent.IsRunning());
    EXPECT_EQ(TFaxTCPClient::TCPConnectCheck(silent.Host(), silent.Port()), "");
    EXPECT_FALSE(TFaxTCPClient::CancelOrderOnServer("M1", silent.Host(), silent.Port()));

    FakeFaxServer server(replies());
    ASSERT_TRUE(server.IsRunning());
    // The STALL replies send part of their data and then stop, and the RESET reply breaks off the
    // connection; in neither case may the target file change.
    server.SetReply("GETJOBPDF/STALL.stall", "half of a pag");
    server.SetReply("GETJOBPDF/RESET.reset", QByteArray(100000, 'r'));
    server.SetReply("GETORDERSTATE/STALL.stall", "unse");
    qvtest::writeFile(file("keep.tif"), "previous preview");
    EXPECT_FALSE(TFaxTCPClient::GetJobPDF("STALL", file("keep.tif"), server.Host(), server.Port()));
    EXPECT_FALSE(TFaxTCPClient::GetJobPDF("RESET", file("keep.tif"), server.Host(), server.Port()));
    EXPECT_EQ(qvtest::readFile(file("keep.tif")), "previous preview");
    QString state;
    EXPECT_FALSE(TFaxTCPClient::GetOrderStateFromServer(state, "STALL", server.Host(), server.Port()));
    // Apart from keep.tif, nothing matching *.tif* remains, so the failed downloads leave no
    // partial file beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.tif*"}, QDir::Files), QStringList{"keep.tif"});
}

// A failure is logged with the server's last line; what a person reads of it is in the program's
// language after the server: its words for a refused connection and for a server gone silent.
TEST_F(FaxTCPClientTest, FailuresAreLoggedWithTheServersLastLine)
{
    const qvtest::ScopedState shortWaits(TFaxTCPClient::SetTimeouts, shortTimeouts(), TFaxTCPClient::Timeouts());
    // The language is global state and the loop below leaves German loaded, so the guard loads
    // English again when the test ends.
    const auto english = qScopeGuard([] { LoadLanguage("English", qvtest::sourcePath("data/Languages")); });
    FakeFaxServer silent(replies(), {"--no-greeting"});
    FakeFaxServer server(replies());
    ASSERT_TRUE(silent.IsRunning());
    ASSERT_TRUE(server.IsRunning());
    // The reply holds two lines, and the log must name only the last one received, "unse".
    server.SetReply("GETORDERSTATE/STALL.stall", "first line\nunse");
    const int closed = ClosedPort();
    const QString at = "127.0.0.1:";
    QString state;
    struct Case
    {
        const char *name;
        std::function<bool()> call;
        QStringList expected;
        int port;
        // The ConnectionFailureText number whose text in the current language follows "host:port:
        // " in LastFailure.
        int told; // what a person reads after the server
    };
    const Case cases[] = {
        {"nothing listens",
         [&] { return TFaxTCPClient::CancelOrderOnServer("M1", "127.0.0.1", closed); },
         {at + QString::number(closed) + " connecting failed", "last line from the server: (none)"},
         closed,
         ConnectionFailureText::kRefused},
        {"no greeting",
         [&] { return !TFaxTCPClient::TCPConnectCheck(silent.Host(), silent.Port()).isEmpty(); },
         {"reading the greeting failed", "(none)"},
         silent.Port(),
         ConnectionFailureText::kStoppedAnswering},
        {"reply stops half-way",
         [&] { return TFaxTCPClient::GetOrderStateFromServer(state, "STALL", server.Host(), server.Port()); },
         {"receiving the reply failed", "last line from the server: unse"},
         server.Port(),
         ConnectionFailureText::kStoppedAnswering},
    };
    // The same parts are expected in the log under both languages, so log lines stay English; only
    // LastFailure changes with the loaded language.
    for (const char *language : {"English", "Deutsch"}) {
        ASSERT_TRUE(LoadLanguage(language, qvtest::sourcePath("data/Languages")));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(language) + ": " + c.name);
            qvtest::LogCapture log("qv.client");
            EXPECT_FALSE(c.call());
            // Each failure writes exactly one log message.
            ASSERT_EQ(log.Messages().size(), 1) << log.Joined().toStdString();
            for (const QString &part : c.expected)
                EXPECT_TRUE(log.Joined().contains(part)) << log.Joined().toStdString();
            EXPECT_EQ(TFaxTCPClient::LastFailure(), at + QString::number(c.port) + ": " + GetLanguageText(c.told));
        }
    }

    // A command that works logs nothing.
    qvtest::LogCapture quiet("qv.client");
    EXPECT_FALSE(TFaxTCPClient::TCPConnectCheck(server.Host(), server.Port()).isEmpty());
    EXPECT_TRUE(quiet.Messages().isEmpty()) << quiet.Joined().toStdString();
}

// A fax server that answers one byte at a time, or more than any packet can be, is cut off: at
// the reply's deadline or its size cap, with a log line that names the server and what it did.
// The file a reply was meant for stays as it was, the thread's event loop keeps running meanwhile
// and the memory stays small.
TEST_F(FaxTCPClientTest, HostileRepliesEndWithinTheirBounds)
{
    // A byte comes every 0.2 s, well within the 1500 ms idle wait set below, so only the overall
    // reply deadline can end the trickle.
    FakeFaxServer server(replies(), {"--trickle", "0.2"});
    ASSERT_TRUE(server.IsRunning());
    server.SetReply("GETTEMPLATEXML.trickle", "<DATAPACKET>");
    // The logged limits show 67108864 bytes (64 MiB) as the cap for a reply written to a file and
    // 1048576 bytes (1 MiB) for a text reply.
    server.SetReply("GETEXTENSIONXML.flood", QByteArray(1024 * 1024, 'x'));
    server.SetReply("GETORDERSTATE.flood", "unsent ");
    ASSERT_TRUE(qvtest::writeFile(file("list.xml"), "previous list"));
    const QString at = QStringLiteral("fax server 127.0.0.1:%1 ").arg(server.Port());
    QString state;
    // The deadline of the floods is long enough for the size cap to end them first.
    const struct
    {
        const char *name;
        int replyMs;
        std::function<bool()> call;
        QString logged;
    } cases[] = {
        {"one byte every 0.2 s", 2500,
         [&] { return TFaxTCPClient::GetTemplateListFromServer(file("list.xml"), server.Host(), server.Port()); },
         at + "receiving the reply failed: the exchange took longer than 2500 ms"},
        {"a packet without end", 60000,
         [&] { return TFaxTCPClient::GetExtensionsFromServer(file("list.xml"), server.Host(), server.Port()); },
         at + "receiving the reply failed: the reply is longer than 67108864 bytes"},
        {"a text without end", 60000,
         [&] { return TFaxTCPClient::GetOrderStateFromServer(state, "M1", server.Host(), server.Port()); },
         at + "receiving the reply failed: the reply is longer than 1048576 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TFaxTCPClient::TTimeouts t;
        t.IdleMs = 1500;
        t.ReplyMs = c.replyMs;
        const qvtest::ScopedState waits(TFaxTCPClient::SetTimeouts, t, TFaxTCPClient::Timeouts());
        qvtest::LogCapture log("qv.client");
        qvtest::ResponsivenessProbe probe;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(c.call());
        // The call must end within its reply deadline plus 1500 ms; meanwhile the probe checks
        // that the event loop never paused for 1 s or more and that memory grew by less than 200
        // MiB.
        EXPECT_LT(clock.elapsed(), c.replyMs + 1500);
        EXPECT_LT(probe.LongestPauseMs(), 1000);
        EXPECT_LT(probe.PeakGrowthBytes(), 200LL * 1024 * 1024);
        ASSERT_EQ(log.Messages().size(), 1) << log.Joined().toStdString();
        EXPECT_TRUE(log.Joined().startsWith(c.logged)) << log.Joined().toStdString();
        EXPECT_EQ(qvtest::readFile(file("list.xml")), "previous list");
    }
    // Hidden files are listed too, so no temporary file for the refused replies is left beside
    // list.xml.
    EXPECT_EQ(QDir(dir.path()).entryList({"list*"}, QDir::Files | QDir::Hidden), QStringList{"list.xml"});
}
