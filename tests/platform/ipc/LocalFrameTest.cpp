/*
 * Tests a length-prefixed local frame protocol: how the reader cuts a byte stream into frames and
 * bounds their size, how the per-user runtime folder that holds the socket is chosen and checked,
 * and how the server treats foreign users, a connection cap, peers that never read, descriptor
 * exhaustion and handlers that spin the event loop. Each server test builds the fixture first: a
 * sandbox, the runtime folder, an echo handler and a listening server. It then connects clients
 * and waits with QTest::qWaitFor, so the server's work happens inside those event loop spins.
 * RawPeer keeps a plain descriptor so that nothing reads on its behalf.
 */
#include "platform/ipc/LocalFrameClient.h"
#include "platform/ipc/LocalFrameServer.h"
#include "platform/system/UserFolders.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Gives only the 4-byte big-endian header, with no payload, so a test can announce any length
// without sending it; for example, 1 gives 00 00 00 01.
QByteArray lengthPrefix(quint32 length)
{
    // Leaving the bytes uninitialized is fine because qToBigEndian writes all four of them.
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes;
}

// A connected peer that reads nothing at all (a Qt socket would read into its buffer whenever
// the event loop runs). Closed with the object.
class RawPeer
{
public:
    // If socket() fails, m_fd is -1 and the connect below is skipped by the short-circuit, so
    // Connected() reports false.
    explicit RawPeer(const QString &path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // Copies at most sizeof(sun_path) - 1 bytes, so the last byte of the value-initialized
        // address stays zero as the terminator.
        std::memcpy(address.sun_path, name.constData(), std::min(size_t(name.size()), sizeof(address.sun_path) - 1));
        m_connected = m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~RawPeer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Connected() const { return m_connected; }
    // True once the server has closed its end (after the bytes it had sent).
    bool ClosedByServer() const
    {
        // Reads without blocking until the pending data is gone. Zero means an orderly end of
        // stream. A reset also counts as closed. Any other error, such as EAGAIN on an empty but
        // open socket, gives false.
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n == 0)
                return true;
            if (n < 0)
                return errno == ECONNRESET;
        }
    }

private:
    int m_fd;
    bool m_connected = false;
};

} // namespace

TEST(LocalFrameReader, CutsTheStreamIntoFrames)
{
    TLocalFrameReader reader;
    const QByteArray stream = EncodeLocalFrame("first") + EncodeLocalFrame("") + EncodeLocalFrame("third");
    QList<QByteArray> frames;
    // Byte by byte, as a slow peer would deliver it.
    for (char byte : stream) {
        // The inner loop drains every frame that is complete after each byte; an empty payload is
        // a bare zero header and still yields a frame.
        reader.Append(QByteArray(1, byte));
        QByteArray frame;
        while (reader.Next(frame) == TLocalFrameReader::Result::Frame)
            frames.append(frame);
    }
    EXPECT_EQ(frames, (QList<QByteArray>{"first", "", "third"}));
    // Every byte has been consumed, so nothing of a header or payload stays buffered.
    EXPECT_EQ(reader.Buffered(), 0);
}

TEST(LocalFrameReader, SizeLimit)
{
    // The header alone decides the outcome. A length of exactly the limit is accepted and waits
    // for its payload, while one byte more, or the largest 32-bit value, is refused before any
    // payload arrives.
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
    // A complete frame of exactly kMaxLocalFrameSize bytes passes, which confirms the limit is
    // inclusive.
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
    // The folder ends in a slash, so callers append names directly, as SetUp does with "frames".
    EXPECT_EQ(folder, sandbox.path("runtime/quorvane/")) << error.toStdString();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(RuntimeFolder, FallsBackToThePerUserCaptureFolder)
{
    qvtest::Sandbox sandbox;
    // An empty XDG_RUNTIME_DIR is treated like an unset one, and the folder moves under the
    // capture folder.
    sandbox.setEnv("XDG_RUNTIME_DIR", QString());
    QString error;
    const QString folder = UserFolders::RuntimeFolder(&error);
    EXPECT_EQ(folder, sandbox.path(QStringLiteral("capture/run/"))) << error.toStdString();
}

TEST(RuntimeFolder, RefusesAFolderOthersCanReach)
{
    qvtest::Sandbox sandbox;
    const QString folder = sandbox.path("runtime/quorvane");
    // The folder is created in advance with group and world bits; RuntimeFolder must refuse it,
    // returning an empty path and filling the error.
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
    // The link points at a folder of this same user, yet it is still refused.
    ASSERT_TRUE(QFile::link(sandbox.path("elsewhere"), sandbox.path("runtime/quorvane")));
    QString error;
    EXPECT_TRUE(UserFolders::RuntimeFolder(&error).isEmpty());
}

class LocalFrameServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs after the members are constructed, so the sandbox's environment is already in place
        // when the runtime folder is resolved.
        path = UserFolders::RuntimeFolder() + "frames";
        // Records each frame before answering, so tests can tell which frames ever reached the
        // handler.
        server.SetFrameHandler([this](quint64 connection, const QByteArray &frame) {
            received.append(frame);
            server.Send(connection, "echo:" + frame);
        });
        ASSERT_TRUE(server.Listen(path, true, nullptr));
    }

    bool waitForFrame(TLocalFrameClient &client, QByteArray &frame)
    {
        // Spins the event loop for up to five seconds; the server accepts, reads and answers only
        // during such spins.
        return QTest::qWaitFor([&] { return client.TryTakeFrame(frame); }, 5000);
    }

    // Declared first, so it is destroyed last: the server closes while its socket folder still
    // exists.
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
    // Only the header matters here; the three payload bytes follow a length one over the limit.
    ASSERT_TRUE(bad.SendRaw(lengthPrefix(quint32(kMaxLocalFrameSize) + 1) + "xyz", 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bad.IsConnected(); }, 5000));

    // The good client must still be served, and the frames it receives show the oversized frame
    // never reached the handler.
    ASSERT_TRUE(good.SendFrame("again", 2000));
    ASSERT_TRUE(waitForFrame(good, frame));
    EXPECT_EQ(frame, "echo:again");
    EXPECT_EQ(received, (QList<QByteArray>{"ping", "again"}));
}

TEST_F(LocalFrameServerTest, PeersOfAnotherUserAreDropped)
{
    // The allowed id is one above this process's own, so the connection is accepted at the socket
    // level and then dropped.
    server.SetAllowedUid(::geteuid() + 1);
    TLocalFrameClient client;
    ASSERT_TRUE(client.Connect(path, 2000));
    // The result is not checked, because the server may close before or after this write.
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
    // No group or other bits on the socket file.
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(LocalFrameServerTest, FramesOfOneConnectionWaitForItsRunningHandler)
{
    QStringList order;
    TLocalFrameClient first;
    TLocalFrameClient second;
    // While "slow" is handled, a frame from the second client is handled inside it. The "after"
    // frame from the first client must wait until the slow handler returns, as the expected order
    // shows.
    server.SetFrameHandler([&](quint64 connection, const QByteArray &frame) {
        order.append("start " + QString::fromUtf8(frame));
        if (frame == "slow") {
            // A modal box spins the event loop here: the other client is served meanwhile, the
            // next request of this client is not.
            second.SendFrame("other", 2000);
            // A timeout here is not fatal; the order check below reports it.
            static_cast<void>(QTest::qWaitFor([&] { return order.contains("end other"); }, 5000));
            // The extra spin gives a pending "after" frame time to be dispatched early, so the
            // order check would catch it.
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

TEST_F(LocalFrameServerTest, PeerLeavingDuringItsHandlerKeepsTheSocketUntilTheHandlerReturns)
{
    TLocalFrameClient leaving;
    TLocalFrameClient staying;
    QPointer<QLocalSocket> socketInHandler;
    bool handlerDone = false;
    bool aliveAfterTheWait = false;
    // Starts as true so that a handler that never reached its Send fails the EXPECT_FALSE below.
    bool answerDelivered = true;
    server.SetFrameHandler([&](quint64 connection, const QByteArray &frame) {
        if (frame != "box") {
            server.Send(connection, frame);
            return;
        }
        const auto sockets = server.findChildren<QLocalSocket *>();
        // In gtest, an ASSERT inside the lambda returns only from the handler.
        ASSERT_EQ(sockets.size(), 1);
        socketInHandler = sockets.first();
        // A modal box: the requester goes away and the event loop runs on meanwhile, carrying
        // out deferred deletes posted inside it.
        leaving.Disconnect();
        // The connection stops counting as soon as the peer leaves, while its socket object must
        // outlive the running handler.
        static_cast<void>(QTest::qWaitFor([&] { return server.ConnectionCount() == 0; }, 5000));
        QTest::qWait(100);
        aliveAfterTheWait = !socketInHandler.isNull();
        // Sending to a connection whose peer has gone returns false.
        answerDelivered = server.Send(connection, "late answer");
        handlerDone = true;
    });
    ASSERT_TRUE(leaving.Connect(path, 2000));
    ASSERT_TRUE(leaving.SendFrame("box", 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handlerDone; }, 5000));
    // Once the handler has returned, the socket is deleted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return socketInHandler.isNull(); }, 5000));
    EXPECT_TRUE(aliveAfterTheWait);
    EXPECT_FALSE(answerDelivered);

    ASSERT_TRUE(staying.Connect(path, 2000));
    ASSERT_TRUE(staying.SendFrame("ping", 2000));
    QByteArray frame;
    ASSERT_TRUE(waitForFrame(staying, frame));
    EXPECT_EQ(frame, "ping");
}

TEST_F(LocalFrameServerTest, ConnectionsBeyondTheCapAreClosedAtOnce)
{
    server.SetMaxConnections(3);
    std::vector<std::unique_ptr<TLocalFrameClient>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<TLocalFrameClient>());
        ASSERT_TRUE(clients.back()->Connect(path, 2000));
        // The short pause makes the server accept in connect order, so clients 3 and 4 are the
        // ones beyond the cap.
        QTest::qWait(20);
    }
    for (int i = 3; i < 5; ++i)
        EXPECT_TRUE(QTest::qWaitFor([&] { return !clients[size_t(i)]->IsConnected(); }, 5000)) << i;
    EXPECT_EQ(server.ConnectionCount(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(clients[size_t(i)]->SendFrame("ping", 2000));
        QByteArray frame;
        ASSERT_TRUE(waitForFrame(*clients[size_t(i)], frame)) << i;
    }
    // A place that becomes free is taken again.
    clients[0]->Disconnect();
    // Disconnecting frees a place, and the late client below is then accepted and served.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.ConnectionCount() == 2; }, 5000));
    TLocalFrameClient late;
    ASSERT_TRUE(late.Connect(path, 2000));
    ASSERT_TRUE(late.SendFrame("ping", 2000));
    QByteArray frame;
    ASSERT_TRUE(waitForFrame(late, frame));
    EXPECT_EQ(frame, "echo:ping");
}

TEST_F(LocalFrameServerTest, ClientThatDoesNotReadIsDroppedAndOthersKeepTheirAnswers)
{
    // The sleeper's unread answers pile up past this limit, so it is dropped while the reader
    // keeps receiving every broadcast.
    server.SetMaxUnsentBytes(256 * 1024);
    TLocalFrameClient reader;
    ASSERT_TRUE(reader.Connect(path, 2000));
    RawPeer sleeper(path);
    ASSERT_TRUE(sleeper.Connected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.ConnectionCount() == 2; }, 5000));
    const QByteArray answer(16 * 1024, 'a');
    int answered = 0;
    const int rounds = 400; // 6.4 MB to each client: far beyond what the kernel buffers
    for (int i = 0; i < rounds; ++i) {
        server.Broadcast(answer);
        // Lets the server write, and the reader receive, between broadcasts.
        QTest::qWait(1);
        QByteArray frame;
        while (reader.TryTakeFrame(frame))
            answered += frame == answer ? 1 : 0;
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QByteArray frame;
            while (reader.TryTakeFrame(frame))
                answered += frame == answer ? 1 : 0;
            return answered == rounds;
        },
        5000));
    EXPECT_EQ(answered, rounds);
    EXPECT_EQ(server.ConnectionCount(), 1);
    // Drains whatever the kernel had delivered, then expects end of stream or a reset.
    EXPECT_TRUE(sleeper.ClosedByServer());
}

TEST_F(LocalFrameServerTest, OutOfDescriptorsTheServerShedsTheClientAndKeepsListening)
{
    // Connected, but not yet accepted: the server sees it once the event loop runs.
    TLocalFrameClient shed;
    ASSERT_TRUE(shed.Connect(path, 2000));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Caps the soft limit at 512 so that filling every descriptor stays quick.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Take every free descriptor, let the server try to accept, give them back. Nothing else
    // runs meanwhile: the sanitizers need descriptors of their own.
    std::vector<int> filler;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filler.push_back(fd);
    // Read right after the failing open, before another call can change errno.
    const bool exhausted = errno == EMFILE;
    QTest::qWait(300);
    // Checked before the descriptors are returned, while the server is still short of them.
    const bool listening = server.IsListening() && QFile::exists(path);
    for (const int fd : filler)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(exhausted);
    EXPECT_TRUE(listening);
    // The waiting client was turned away rather than left hanging.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shed.IsConnected(); }, 5000));
    EXPECT_EQ(server.ConnectionCount(), 0);

    TLocalFrameClient later;
    ASSERT_TRUE(later.Connect(path, 2000));
    ASSERT_TRUE(later.SendFrame("ping", 2000));
    QByteArray frame;
    ASSERT_TRUE(waitForFrame(later, frame));
    EXPECT_EQ(frame, "echo:ping");
}

// Clients that asked and left before reading their answers: closing the server waits a moment for
// each answer still queued, and meanwhile the sockets report that their peers are gone.
TEST_F(LocalFrameServerTest, ClosingAfterClientsLeftWithoutReadingTheirAnswers)
{
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 5; ++i) {
        peers.push_back(std::make_unique<RawPeer>(path));
        ASSERT_TRUE(peers.back()->Connected());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.ConnectionCount() == 5; }, 5000));
    // More than the kernel buffers: part of each answer waits in the server's socket.
    EXPECT_EQ(server.Broadcast(QByteArray(900 * 1024, 'a')), 5);
    // Closes every peer's end before the server closes, so each queued answer faces a gone peer.
    peers.clear();
    server.Close();
    EXPECT_EQ(server.ConnectionCount(), 0);
    EXPECT_FALSE(QFile::exists(path));
}
