/*
 * Drives TAddinPipeChannel against fake client processes, a fake pipe and a virtual clock, so the
 * waits of the readiness loop and of the response come out as exact milliseconds instead of being
 * slept. Channel wires these together: every pipe the channel opens is a FakePipe that records
 * each sent document with its time in sent and replies through the test's Answerer. Tests read
 * back the command words in sent, the starts counted by FakeProcesses, and the clock before and
 * after a wait. The last test uses a real local pipe with nothing listening and collects Qt's
 * warnings.
 */
#include "addins/common/PipeChannel.h"
#include "tests/addins/fakes/AddinFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace addintest;

namespace {

struct Channel
{
    // The factory captures this, so every pipe the channel makes shares this struct's clock and
    // sent list; connectable goes to each FakePipe, and false is the unreachable case tested
    // below.
    explicit Channel(FakePipe::Answerer answer, TPipeChannelTiming timing = TPipeChannelTiming::GroupWiseExtension(),
                     bool connectable = true)
        : channel(
              processes, clock,
              [this, answer, connectable] { return std::make_unique<FakePipe>(clock, sent, answer, connectable); },
              timing)
    {
    }
    QStringList commands() const
    {
        QStringList out;
        for (const SentDocument &document : sent)
            out << document.command();
        return out;
    }
    // How many sent documents carry this command word, for example 150 CheckStatus polls.
    int count(const QString &command) const { return int(commands().count(command)); }

    // Members are built in declaration order; channel's constructor takes processes and clock, and
    // its pipe factory uses clock and sent, so these three must stay above channel.
    VirtualClock clock;
    FakeProcesses processes;
    QList<SentDocument> sent;
    TAddinPipeChannel channel;
};

} // namespace

TEST(PipeChannel, ReadyClientGetsTheCommandAfterOnePollAndItsCompletionEndsTheWait)
{
    Channel c(clientAnswering("Ready"));
    ASSERT_TRUE(c.channel.SendPipeCommand(
        "NewFaxToSender", true, {{"NewFaxToSender_Email", "a@b.example"}, {"NewFaxToSender_SenderName", "A & B"}}));
    EXPECT_EQ(c.commands(), QStringList({"CheckStatus", "NewFaxToSender"}));
    const TPipeDocument &command = c.sent.last().document;
    // Parameters in order, then the request id, then the command word.
    QStringList names;
    for (const auto &element : command.Elements())
        names << element.first;
    EXPECT_EQ(names, QStringList({"NewFaxToSender_Email", "NewFaxToSender_SenderName", "RequestID", "Command"}));
    EXPECT_EQ(command.Value("NewFaxToSender_SenderName"), "A & B");
    EXPECT_EQ(c.processes.starts, 0);
    const qint64 sentAt = c.clock.now;
    EXPECT_TRUE(c.channel.WaitForResponse());
    // With GroupWiseExtension timing the completion ends the wait 100 ms of virtual time after
    // sending; the Outlook timing below takes 200.
    EXPECT_EQ(c.clock.now - sentAt, 100);
}

// The readiness loop in virtual time: which start, how many polls, whether the command goes out.
TEST(PipeChannel, ReadinessCases)
{
    struct Row
    {
        const char *name;
        bool running;
        bool startWorks;
        // The fake reports the client gone on that running check: with 4 the loop ends after 3
        // polls, while 0 keeps it running for all 150.
        int stopsAfterChecks;
        const char *status;
        bool sent;
        int starts;
        qint64 firstPollAt; // -1: no poll
        int polls;
    };
    // Worked numbers for GroupWiseExtension timing: a status other than Ready is polled 150 times
    // over 30000 ms, one poll each 200 ms; a start puts the first poll at 10000 ms; a failed start
    // means no poll and nothing sent. READY is not taken as Ready, so the comparison is
    // case-sensitive.
    const Row rows[] = {
        {"running and ready", true, true, 0, "Ready", true, 0, 0, 1},
        {"started, polled after the start wait", false, true, 0, "Ready", true, 1, 10000, 1},
        {"program missing: nothing sent", false, false, 0, "Ready", false, 1, -1, 0},
        {"connection closed: 30 s of polls", true, true, 0, "Not Ready", false, 0, 0, 150},
        {"other letter case is not ready", true, true, 0, "READY", false, 0, 0, 150},
        {"client ends while polled", true, true, 4, "Not Ready", false, 0, 0, 3},
    };
    for (const Row &row : rows) {
        Channel c(clientAnswering(row.status));
        c.processes.ownRunning = row.running;
        c.processes.startWorks = row.startWorks;
        c.processes.stopsAfterChecks = row.stopsAfterChecks;
        const bool sent = c.channel.SendPipeCommand("NewFax", true);
        EXPECT_EQ(sent, row.sent) << row.name;
        EXPECT_EQ(c.processes.starts, row.starts) << row.name;
        EXPECT_EQ(c.count("CheckStatus"), row.polls) << row.name;
        EXPECT_EQ(c.count("NewFax"), row.sent ? 1 : 0) << row.name;
        // Rows with -1 have no poll to time; otherwise the first sent document is the first
        // CheckStatus, which precedes the command.
        if (row.firstPollAt >= 0) {
            ASSERT_FALSE(c.sent.isEmpty()) << row.name;
            EXPECT_EQ(c.sent.first().at, row.firstPollAt) << row.name;
        }
    }
}

TEST(PipeChannel, NeverAnsweredCommandWaitsFifteenSeconds)
{
    Channel c([](const TPipeDocument &request) {
        if (request.Command() == QLatin1String("CheckStatus"))
            return QList<QByteArray>{answerTo(request, pakStatusAnswer, "Ready")};
        return QList<QByteArray>();
    });
    ASSERT_TRUE(c.channel.SendPipeCommand("ShowConfig", true));
    const qint64 sentAt = c.clock.now;
    // The Ready poll lets the command out, but no answer to it ever comes: the wait gives up after
    // 15000 ms of virtual time.
    EXPECT_FALSE(c.channel.WaitForResponse());
    EXPECT_EQ(c.clock.now - sentAt, 15000);
}

// The client writes every answer to every connected add-in: answers to other requests, and
// answers without an id, neither make this channel ready nor end its wait.
TEST(PipeChannel, AnswersToOtherRequestsAreNotTaken)
{
    // Every request gets two answers, one carrying another request's id and one without any id;
    // since neither is taken, the readiness loop runs all 150 polls and fails.
    const auto foreign = [](const TPipeDocument &request) {
        TPipeMessageParametrs other;
        other.Status = request.Command() == QLatin1String("CheckStatus") ? "Ready" : "Complete";
        const TPipeAnswerKind kind =
            request.Command() == QLatin1String("CheckStatus") ? pakStatusAnswer : pakResponseAnswer;
        return QList<QByteArray>{BuildPipeAnswer(kind, other, "someone-else-1"), BuildPipeAnswer(kind, other)};
    };
    Channel c(foreign);
    EXPECT_FALSE(c.channel.SendPipeCommand("NewFax", true));
    EXPECT_EQ(c.count("CheckStatus"), 150);

    Channel ready(clientAnswering("Ready"));
    ASSERT_TRUE(ready.channel.SendPipeCommand("NewFax", true));
    TPipeMessageParametrs other;
    other.Status = "Complete";
    ready.channel.PipeClientPipeMessage(BuildPipeAnswer(pakResponseAnswer, other, "someone-else-1"));
    EXPECT_FALSE(ready.channel._quorvaneResponse);
    // A cut-off message is ignored as well; only an answer carrying this channel's LastRequestId
    // sets _quorvaneResponse.
    ready.channel.PipeClientPipeMessage("<QuorvaneClientPipeMessage><Command>Resp");
    EXPECT_FALSE(ready.channel._quorvaneResponse);
    ready.channel.PipeClientPipeMessage(BuildPipeAnswer(pakResponseAnswer, other, ready.channel.LastRequestId()));
    EXPECT_TRUE(ready.channel._quorvaneResponse);
}

TEST(PipeChannel, OutlookTimingAndRunningTestWithoutOwner)
{
    // Another user's client counts as running for this variant: no start, polls at once.
    Channel other(clientAnswering("Ready"), TPipeChannelTiming::OutlookAddin());
    other.processes.ownRunning = false;
    other.processes.othersRunning = true;
    EXPECT_TRUE(other.channel.SendPipeCommand("NewFax", true));
    EXPECT_EQ(other.processes.starts, 0);
    EXPECT_EQ(other.sent.first().at, 0);

    Channel started(clientAnswering("Ready"), TPipeChannelTiming::OutlookAddin());
    started.processes.ownRunning = false;
    ASSERT_TRUE(started.channel.SendPipeCommand("NewFax", true));
    // Without a running client, the start wait of this timing puts the first poll at 5000 ms.
    EXPECT_EQ(started.sent.first().at, 5000);
    const qint64 sentAt = started.clock.now;
    EXPECT_TRUE(started.channel.WaitForResponse());
    EXPECT_EQ(started.clock.now - sentAt, 200);
}

TEST(PipeChannel, UnreachablePipeSendsNothing)
{
    Channel c(clientAnswering("Ready"), TPipeChannelTiming::GroupWiseExtension(), false);
    EXPECT_FALSE(c.channel.SendPipeCommand("NewFax", true));
    EXPECT_TRUE(c.sent.isEmpty());
    // The whole 30000 ms of readiness time passes on pipes that cannot connect before
    // SendPipeCommand gives up.
    EXPECT_EQ(c.clock.now, 30000);
}

namespace {
// A global because qInstallMessageHandler takes a plain function pointer; only warnings are kept,
// so debug and info output do not fail the test.
QStringList g_warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}
} // namespace

// The waits take answers at every step; a pipe that is not connected is not read.
TEST(PipeChannel, UnconnectedPipeIsNotRead)
{
    qvtest::Sandbox sandbox;
    TLocalAddinPipe pipe(sandbox.path("no-client.sock"));
    // Nothing listens at this path, so the 10 ms connect fails.
    pipe.Connect(10);
    ASSERT_FALSE(pipe.IsConnected());
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    for (int step = 0; step < 3; ++step)
        EXPECT_TRUE(pipe.TakeAnswers().isEmpty());
    // The earlier handler comes back before the check, so later output is not collected here.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('\n').toStdString();
}
