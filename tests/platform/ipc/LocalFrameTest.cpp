#include "platform/ipc/LocalFrameClient.h"
#include "platform/ipc/LocalFrameServer.h"
#include "platform/system/UserFolders.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray lengthPrefix(quint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes;
}

} // namespace

TEST(LocalFrameReader, CutsTheStreamIntoFrames)
{
    TLocalFrameReader reader;
    const QByteArray stream = EncodeLocalFrame("first") + EncodeLocalFrame("") + EncodeLocalFrame("third");
    QList<QByteArray> frames;
    // Byte by byte, as a slow peer would deliver it.
    for (char byte : stream) {
        reader.Append(QByteArray(1, byte));
        QByteArray frame;
        while (reader.Next(frame) == TLocalFrameReader::Result::Frame)
            frames.append(frame);
    }
    EXPECT_EQ(frames, (QList<QByteArray>{"first", "", "third"}));
    EXPECT_EQ(reader.Buffered(), 0);
}

TEST(LocalFrameReader, SizeLimit)
{
    const struct
    {
        quint32 length;
        TLocalFrameReader::Result result;
    } table[] = {
        {quint32(kMaxLocalFrameSize), TLocalFrameReader::Result::NeedMore},
        {quint32(kMaxLocalFrameSize) + 1, TLocalFrameReader::Result::TooLarge},
        {0xFFFFFFFFu, TLocalFrameReader::Result::TooLarge},
    };
    for (const auto &row : table) {
        TLocalFrameReader reader;
        reader.Append(lengthPrefix(row.length));
        QByteArray frame;
        EXPECT_EQ(reader.Next(frame), row.result) << row.length;
    }
    TLocalFrameReader reader;
    reader.Append(EncodeLocalFrame(QByteArray(kMaxLocalFrameSize, 'x')));
    QByteArray frame;
    EXPECT_EQ(reader.Next(frame), TLocalFrameReader::Result::Frame);
    EXPECT_EQ(frame.size(), kMaxLocalFrameSize);
}

TEST(RuntimeFolder, PrivateFolderUnderXdgRuntimeDir)
{
    qvtest::Sandbox sandbox;
    QString error;
    const QString folder = UserFolders::RuntimeFolder(&error);
    EXPECT_EQ(folder, sandbox.path("runtime/quorvane/")) << error.toStdString();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(RuntimeFolder, FallsBackToThePerUserTempFolder)
{
    qvtest::Sandbox sandbox;
    sandbox.setEnv("XDG_RUNTIME_DIR", QString());
    QString error;
    const QString folder = UserFolders::RuntimeFolder(&error);
    EXPECT_EQ(folder, sandbox.path(QStringLiteral("tmp/quorvane-%1/run/").arg(::geteuid()))) << error.toStdString();
}

TEST(RuntimeFolder, RefusesAFolderOthersCanReach)
{
    qvtest::Sandbox sandbox;
    const QString folder = sandbox.path("runtime/quorvane");
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QString error;
    EXPECT_TRUE(UserFolders::RuntimeFolder(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(RuntimeFolder, RefusesASymbolicLink)
{
    qvtest::Sandbox sandbox;
    ASSERT_TRUE(QDir().mkpath(sandbox.path("elsewhere")));
    ASSERT_TRUE(QFile::link(sandbox.path("elsewhere"), sandbox.path("runtime/quorvane")));
    QString error;
    EXPECT_TRUE(UserFolders::RuntimeFolder(&error).isEmpty());
}

class LocalFrameServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = UserFolders::RuntimeFolder() + "frames";
        server.SetFrameHandler([this](quint64 connection, const QByteArray &frame) {
            received.append(frame);
            server.Send(connection, "echo:" + frame);
        });
        ASSERT_TRUE(server.Listen(path, true, nullptr));
    }

    bool waitForFrame(TLocalFrameClient &client, QByteArray &frame)
    {
        return QTest::qWaitFor([&] { return client.TryTakeFrame(frame); }, 5000);
    }

    qvtest::Sandbox sandbox;
    QString path;
    TLocalFrameServer server;
    QList<QByteArray> received;
};

TEST_F(LocalFrameServerTest, EchoesFramesAndSurvivesAnOversizedOne)
{
    TLocalFrameClient good;
    ASSERT_TRUE(good.Connect(path, 2000));
    ASSERT_TRUE(good.SendFrame("ping", 2000));
    QByteArray frame;
    ASSERT_TRUE(waitForFrame(good, frame));
    EXPECT_EQ(frame, "echo:ping");

    TLocalFrameClient bad;
    ASSERT_TRUE(bad.Connect(path, 2000));
    ASSERT_TRUE(bad.SendRaw(lengthPrefix(quint32(kMaxLocalFrameSize) + 1) + "xyz", 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bad.IsConnected(); }, 5000));

    ASSERT_TRUE(good.SendFrame("again", 2000));
    ASSERT_TRUE(waitForFrame(good, frame));
    EXPECT_EQ(frame, "echo:again");
    EXPECT_EQ(received, (QList<QByteArray>{"ping", "again"}));
}

TEST_F(LocalFrameServerTest, PeersOfAnotherUserAreDropped)
{
    server.SetAllowedUid(::geteuid() + 1);
    TLocalFrameClient client;
    ASSERT_TRUE(client.Connect(path, 2000));
    client.SendFrame("ping", 2000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !client.IsConnected(); }, 5000));
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(LocalFrameServerTest, SocketFileIsOnlyForTheUser)
{
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(LocalFrameServerTest, FramesOfOneConnectionWaitForItsRunningHandler)
{
    QStringList order;
    TLocalFrameClient first;
    TLocalFrameClient second;
    server.SetFrameHandler([&](quint64 connection, const QByteArray &frame) {
        order.append("start " + QString::fromUtf8(frame));
        if (frame == "slow") {
            // A modal box spins the event loop here: the other client is served meanwhile, the
            // next request of this client is not.
            second.SendFrame("other", 2000);
            static_cast<void>(QTest::qWaitFor([&] { return order.contains("end other"); }, 5000));
            QTest::qWait(100);
        }
        order.append("end " + QString::fromUtf8(frame));
        server.Send(connection, frame);
    });
    ASSERT_TRUE(first.Connect(path, 2000));
    ASSERT_TRUE(second.Connect(path, 2000));
    ASSERT_TRUE(first.SendFrame("slow", 2000));
    ASSERT_TRUE(first.SendFrame("after", 2000));
    QByteArray frame;
    ASSERT_TRUE(waitForFrame(first, frame));
    EXPECT_EQ(frame, "slow");
    ASSERT_TRUE(waitForFrame(first, frame));
    EXPECT_EQ(frame, "after");
    ASSERT_TRUE(waitForFrame(second, frame));
    EXPECT_EQ(frame, "other");
    EXPECT_EQ(order, (QStringList{"start slow", "start other", "end other", "end slow", "start after", "end after"}));
}
