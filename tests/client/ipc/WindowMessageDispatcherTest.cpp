/*
 * Tests the window-message dispatcher, which reads a framed message request, calls the fake
 * command target and replies with a number, some of it through jobs on the shared job queue. The
 * dispatch helper hands over one frame and records each reply with the calls made before it. It
 * then drains the job queue before reading the calls made in all. Comparing the two call lists
 * tells a reply sent after the handling from one sent before it.
 */
#include "client/ipc/WindowMessageDispatcher.h"
#include "tests/client/common/FakeCommandTarget.h"

#include "commons_clients/system/JobQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Outcome
{
    // Parsed results of every non-empty reply, in the order given.
    QList<qint64> replies;
    // The target's calls as they stood when the last reply came.
    QStringList callsBeforeReply;
    QStringList calls;
};

// What the dispatcher did once the message's job (if it has one) has ended.
Outcome dispatch(TFakeCommandTarget &target, const QByteArray &frame)
{
    // The outcome is shared with the callback so a reply given from a queued job still has
    // somewhere to go.
    auto outcome = std::make_shared<Outcome>();
    bool answered = false;
    TWindowMessageDispatcher dispatcher(target);
    dispatcher.Handle(frame, [&target, outcome, &answered](const std::optional<QByteArray> &reply) {
        answered = true;
        if (!reply)
            return;
        qint64 result = -99;
        EXPECT_TRUE(TWindowMessageDispatcher::ParseReply(*reply, result));
        outcome->replies.append(result);
        outcome->callsBeforeReply = target.calls;
    });
    // Right after Handle a message must be answered or have a job queued; a rejected frame counts
    // as answered, since the callback still fires with no reply.
    EXPECT_TRUE(answered || TJobQueue::Instance().Pending() > 0) << "neither answered nor queued";
    // The queue's jobs end within a few turns of the loop.
    const QDeadlineTimer deadline(10000);
    while (TJobQueue::Instance().Pending() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    outcome->calls = target.calls;
    return *outcome;
}

} // namespace

TEST(WindowMessages, MessageTable)
{
    const struct
    {
        QString message;
        bool ready;
        int sendFaxExResult;
        qint64 result;
        QString call;
    } table[] = {
        {"WM_QUORVANE_CHECK_STATUS", true, 0, 3333, "IsTransportReady"},
        {"WM_QUORVANE_CHECK_STATUS", false, 0, 0, "IsTransportReady"},
        {"wm_quorvane_check_status", true, 0, 3333, "IsTransportReady"},
        {"WM_QUORVANE_SEND_FAX_EX", false, 1, 1, "SendFaxEx"},
        {"WM_QUORVANE_SEND_FAX_EX", false, -1, -1, "SendFaxEx"},
        {"WM_QUORVANE_SEND_FAX_EX", false, -1000, -1000, "SendFaxEx"},
        {"WM_QUORVANE_SEND_FAX_EX", false, 0, 0, "SendFaxEx"},
        {"WM_QUORVANE_LOAD_TEMPLATES_AND_EXTENSIONS", false, 0, 0, "LoadTemplatesAndExtensions"},
        {"WM_QUORVANE_NEW_FAX", false, 0, 0, "NewFax"},
        {"WM_QUORVANE_TERMINATE", false, 0, 0, "ExitCommand"},
        {"TaskbarCreated", false, 0, 0, "PlaceTrayIcon"},
        {"WM_SOMETHING_ELSE", false, 0, 0, ""},
    };
    // Every row expects one reply and at most one call. Names match regardless of case: the status
    // check replies 3333 when ready and 0 otherwise, the send-fax message passes the fake's result
    // through, negatives included, and an unknown message replies 0 with no call.
    for (const auto &row : table) {
        TFakeCommandTarget target;
        target.ready = row.ready;
        target.sendFaxExResult = row.sendFaxExResult;
        const Outcome outcome = dispatch(target, TWindowMessageDispatcher::BuildRequest(row.message, 3, 7));
        EXPECT_EQ(outcome.replies, QList<qint64>{row.result}) << row.message.toStdString();
        EXPECT_EQ(outcome.calls, row.call.isEmpty() ? QStringList() : QStringList{row.call})
            << row.message.toStdString();
        // Every other message replies only after its handling.
        EXPECT_EQ(outcome.callsBeforeReply, outcome.calls) << row.message.toStdString();
    }
}

TEST(WindowMessages, ContextMenuAttachmentRepliesBeforeConverting)
{
    TFakeCommandTarget target;
    // The attachment message replies 0 before calling anything; the call carrying the path comes
    // only after the reply.
    const Outcome outcome = dispatch(
        target, TWindowMessageDispatcher::BuildRequest("WM_QUORVANE_CONTEXT_ADD_ATACH", 0, 0, "/home/u/Letter.pdf"));
    EXPECT_EQ(outcome.replies, QList<qint64>{0});
    EXPECT_TRUE(outcome.callsBeforeReply.isEmpty());
    EXPECT_EQ(outcome.calls, QStringList{"AddAttachmentFromContextMenu /home/u/Letter.pdf"});
}

// A mass-fax run names its own job file; the old message without one still means "FaxEx.xml".
TEST(WindowMessages, MassFaxJobCarriesItsJobFileName)
{
    TFakeCommandTarget target;
    target.sendFaxExResult = 1;
    // The fourth request argument names the job file and reaches SendFaxEx, whose result 1 comes
    // back as the reply.
    const Outcome outcome =
        dispatch(target, TWindowMessageDispatcher::BuildRequest("WM_QUORVANE_SEND_FAX_EX", 1, 5, "FaxEx-4b1d.xml"));
    EXPECT_EQ(outcome.replies, QList<qint64>{1});
    EXPECT_EQ(outcome.calls, QStringList{"SendFaxEx FaxEx-4b1d.xml"});
}

TEST(WindowMessages, FramesThatAreNotRequestsGetNoReply)
{
    // An unclosed object, an array, a message given as a number, an object without a message and
    // an empty frame: none is a request.
    for (const QByteArray &frame : {QByteArray("{"), QByteArray("[]"), QByteArray("{\"message\": 5}"),
                                    QByteArray("{\"wParam\": 1}"), QByteArray("")}) {
        TFakeCommandTarget target;
        const Outcome outcome = dispatch(target, frame);
        EXPECT_TRUE(outcome.replies.isEmpty()) << frame.constData();
        EXPECT_TRUE(outcome.calls.isEmpty()) << frame.constData();
    }
}
