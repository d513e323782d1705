/*
 * Tests the local command server with two framed-socket clients, one of which starts a job that
 * waits on an event the test controls. While that job waits, the other client's status request is
 * answered at once. The job's client gets nothing, not even for the status request it sent behind
 * the job. Setting the event releases the job's reply and then the queued status reply, in request
 * order.
 */
#include "client/ipc/LocalCommandServer.h"
#include "client/ipc/WindowMessageDispatcher.h"
#include "platform/ipc/LocalFrameClient.h"
#include "tests/client/common/FakeCommandTarget.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// A caller waits for its own job alone, and the answers on one connection come in the order of its
// requests.
TEST(LocalCommandServer, ACallerWaitsForItsOwnJobAloneAndItsAnswersComeInOrder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TFakeCommandTarget target;
    target.ready = true;
    // The fake target's SendFaxEx waits on this event, and its reply after Set(1) carries the
    // value 1.
    const TJobEvent<int> massFaxSent(0);
    target.sendFaxExWaits = massFaxSent;
    const std::unique_ptr<TLocalCommandServer> server = TLocalCommandServer::CreateMessageServer(target);
    ASSERT_TRUE(server->Listen(folder.filePath("messages"), true));

    const auto result = [](const QByteArray &frame) {
        // Starts at -99 so a reply that fails to parse cannot pass for a real result.
        qint64 value = -99;
        EXPECT_TRUE(TWindowMessageDispatcher::ParseReply(frame, value));
        return value;
    };
    TLocalFrameClient addin;
    TLocalFrameClient other;
    ASSERT_TRUE(addin.Connect(folder.filePath("messages"), 2000));
    ASSERT_TRUE(other.Connect(folder.filePath("messages"), 2000));
    ASSERT_TRUE(addin.SendFrame(TWindowMessageDispatcher::BuildRequest("WM_QUORVANE_SEND_FAX_EX", 1, 1), 2000));
    ASSERT_TRUE(addin.SendFrame(TWindowMessageDispatcher::BuildRequest("WM_QUORVANE_CHECK_STATUS"), 2000));
    // Waiting until the fake has recorded SendFaxEx makes sure the job is running before the other
    // client asks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.calls.contains("SendFaxEx"); }, 10000));

    // Another caller is answered while the job runs; the job's caller waits for its job.
    ASSERT_TRUE(other.SendFrame(TWindowMessageDispatcher::BuildRequest("WM_QUORVANE_CHECK_STATUS"), 2000));
    QByteArray frame;
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.TryTakeFrame(frame); }, 10000));
    EXPECT_EQ(result(frame), 3333);
    // A short pause gives a wrongly early reply to the job's client time to arrive before checking
    // that none has.
    QTest::qWait(200);
    EXPECT_FALSE(addin.TryTakeFrame(frame));

    massFaxSent.Set(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return addin.TryTakeFrame(frame); }, 10000));
    EXPECT_EQ(result(frame), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return addin.TryTakeFrame(frame); }, 10000));
    EXPECT_EQ(result(frame), 3333);
}
