#include "client/ipc/ClientSocketPaths.h"
#include "client/ipc/PipeMessage.h"
#include "commons_clients/settings/Settings.h"
#include "platform/ipc/LocalFrameClient.h"
#include "platform/printing/CaptureChannel.h"
#include "platform/printing/PrintQueue.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

struct ProgramRun
{
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

ProgramRun runProgram(const QString &program, const QStringList &arguments, int timeoutMs = 30000)
{
    QProcess process;
    process.start(qvtest::programPath(program), arguments);
    ProgramRun run;
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished)
        process.kill(), process.waitForFinished();
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

ProgramRun send(const QStringList &arguments) { return runProgram("quorvane-send", arguments); }

QString pipeStatus(const QByteArray &answer)
{
    TPipeDocument document;
    return document.Parse(answer.trimmed()) ? document.Command() + "/" + document.Value("Status") : QString();
}

// A running client in the sandbox, ended by the test or killed at the end.
class RunningClient
{
public:
    // openFiles: the client's descriptor limit, as `prlimit --nofile` sets it; 0 keeps the test's.
    explicit RunningClient(rlim_t openFiles = 0)
    {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        if (openFiles > 0)
            process.setChildProcessModifier([openFiles] {
                const rlimit limit{openFiles, openFiles};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        process.start(qvtest::programPath("QuorvaneClient"), {});
    }
    ~RunningClient()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            // A killed client leaves its capture block behind; whoever opens it alone and closes
            // it again removes it.
            TCaptureChannel().Open();
        }
    }
    bool waitUntilListening()
    {
        for (int i = 0; i < 300; ++i) {
            TLocalFrameClient probe;
            if (probe.Connect(ClientPipeSocketPath(), 100))
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return false;
    }
    QProcess process;
};

} // namespace

TEST(ClientProgram, SwitchesEndAtOnceAlsoBesideARunningClient)
{
    qvtest::Sandbox sandbox;
    SetSplash(false);
    // No scheduler answers in the sandbox: the printer switches say so and fail.
    const struct
    {
        QStringList arguments;
        int exitCode;
        QByteArray message;
    } table[] = {
        {{"/ip"}, 1, "The fax printer queue \"QuorvaneClientPrinter\" cannot be installed: CUPS is not running"},
        {{"/DP"}, 1, "The fax printer queue \"QuorvaneClientPrinter\" cannot be removed: CUPS is not running"},
        {{"/r"}, 0, ""},
        {{"/u"}, 0, ""},
        {{"unknown", "/Ip"}, 1, "cannot be installed"}};
    auto check = [&] {
        for (const auto &row : table) {
            const ProgramRun run = runProgram("QuorvaneClient", row.arguments);
            EXPECT_TRUE(run.finished) << row.arguments.join(' ').toStdString();
            EXPECT_EQ(run.exitCode, row.exitCode) << row.arguments.join(' ').toStdString();
            EXPECT_TRUE(run.err.contains(row.message)) << row.arguments.join(' ').toStdString() << run.err.constData();
        }
    };
    check();
    RunningClient client;
    ASSERT_TRUE(client.waitUntilListening());
    check();
    EXPECT_EQ(pipeStatus(send({"pipe", "CheckStatus"}).out), "StatusAnswer/Not Ready");
}

TEST(ClientProgram, RemovingThePrinterSaysWhatItDid)
{
    qvtest::Sandbox sandbox;
    qvtest::PrivateCups cups(sandbox);
    const QString why = cups.Start();
    if (!why.isEmpty() || cups.Shared())
        GTEST_SKIP() << (why.isEmpty() ? "only root changes the shared scheduler's queues" : why.toStdString());
    QString error;
    ASSERT_TRUE(TPrintQueue::Install("QuorvaneClientPrinter", QString(),
                                     TPrintQueue::PpdFileFor(qvtest::binaryPath("bin")), error))
        << error.toStdString();
    const ProgramRun run = runProgram("QuorvaneClient", {"/dp"});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.out.trimmed(), "The fax printer queue \"QuorvaneClientPrinter\" is removed.");
    EXPECT_TRUE(TPrintQueue::QueueMissing("QuorvaneClientPrinter"));
}

TEST(ClientProgram, SecondStartEndsSilentlyAndTheFirstKeepsServing)
{
    qvtest::Sandbox sandbox;
    SetSplash(false);
    RunningClient first;
    ASSERT_TRUE(first.waitUntilListening());
    const ProgramRun second = runProgram("QuorvaneClient", {});
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(QFile::exists(ClientPipeSocketPath()));
    EXPECT_EQ(pipeStatus(send({"pipe", "checkstatus"}).out), "StatusAnswer/Not Ready");
    EXPECT_EQ(send({"message", "WM_QUORVANE_CHECK_STATUS"}).out.trimmed(), "0");

    const ProgramRun terminate = send({"pipe", "QuorvaneTerminate"});
    EXPECT_EQ(pipeStatus(terminate.out), "ResponseAnswer/Complete");
    ASSERT_TRUE(first.process.waitForFinished(30000));
    EXPECT_EQ(first.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(ClientPipeSocketPath()));
    // Nothing listens any more.
    EXPECT_EQ(send({"--timeout", "500", "pipe", "CheckStatus"}).exitCode, 2);
}

TEST(ClientProgram, WindowMessageTerminateEndsTheClient)
{
    qvtest::Sandbox sandbox;
    SetSplash(false);
    RunningClient client;
    ASSERT_TRUE(client.waitUntilListening());
    EXPECT_EQ(send({"message", "WM_QUORVANE_TERMINATE"}).out.trimmed(), "0");
    ASSERT_TRUE(client.process.waitForFinished(30000));
    EXPECT_EQ(client.process.exitCode(), 0);
}

TEST(ClientProgram, TerminateIsIgnoredWhileTheSplashIsShown)
{
    qvtest::Sandbox sandbox;
    SetSplash(true);
    RunningClient client;
    ASSERT_TRUE(client.waitUntilListening());
    // The splash stays about five seconds and locks new actions meanwhile.
    EXPECT_EQ(pipeStatus(send({"pipe", "QuorvaneTerminate"}).out), "ResponseAnswer/Complete");
    EXPECT_FALSE(client.process.waitForFinished(1000));
    EXPECT_EQ(pipeStatus(send({"pipe", "CheckStatus"}).out), "StatusAnswer/Not Ready");
    // Once the splash has gone, the same word ends the client.
    for (int i = 0; i < 60 && client.process.state() != QProcess::NotRunning; ++i) {
        send({"--timeout", "2000", "pipe", "QuorvaneTerminate"});
        client.process.waitForFinished(1000);
    }
    ASSERT_EQ(client.process.state(), QProcess::NotRunning);
    EXPECT_EQ(client.process.exitCode(), 0);
}

TEST(ClientProgram, RequesterLeavingWhileItsBoxIsOpenDoesNotEndTheClient)
{
    qvtest::Sandbox sandbox;
    SetSplash(false);
    const QString boxes = sandbox.path("boxes");
    ASSERT_TRUE(QDir().mkpath(boxes));
    sandbox.setEnv("QUORVANE_TEST_BOXES", boxes);
    RunningClient client;
    ASSERT_TRUE(client.waitUntilListening());

    // Without an account the new fax stops at a box; the sender gives up and goes meanwhile.
    const ProgramRun gaveUp = send({"--timeout", "1500", "pipe", "NewFax"});
    EXPECT_EQ(gaveUp.exitCode, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(boxes + "/shown"); }, 10000));
    ASSERT_NE(client.process.state(), QProcess::NotRunning);

    ASSERT_TRUE(qvtest::writeFile(boxes + "/answer", {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(boxes + "/answer"); }, 10000));
    EXPECT_FALSE(client.process.waitForFinished(500));
    EXPECT_EQ(pipeStatus(send({"pipe", "CheckStatus"}).out), "StatusAnswer/Not Ready");
    EXPECT_EQ(send({"message", "WM_QUORVANE_CHECK_STATUS"}).out.trimmed(), "0");
    EXPECT_NE(client.process.state(), QProcess::NotRunning);
}

TEST(ClientProgram, NextStartRemovesWhatAKilledClientLeft)
{
    qvtest::Sandbox sandbox;
    SetSplash(false);
    {
        RunningClient killed;
        ASSERT_TRUE(killed.waitUntilListening());
        killed.process.kill();
        ASSERT_TRUE(killed.process.waitForFinished(10000));
    }
    // What kill -9 leaves: both socket files, and a lock file that may not even hold a name.
    ASSERT_TRUE(QFile::exists(ClientPipeSocketPath()));
    ASSERT_TRUE(QFile::exists(ClientMessageSocketPath()));
    ASSERT_TRUE(qvtest::writeFile(ClientInstanceLockPath(), {}));
    const QDateTime hoursAgo = QDateTime::currentDateTime().addSecs(-5 * 3600);
    QFile lock(ClientInstanceLockPath());
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lock.setFileTime(hoursAgo, QFileDevice::FileModificationTime));
    lock.close();

    RunningClient next;
    ASSERT_TRUE(next.waitUntilListening());
    EXPECT_EQ(pipeStatus(send({"pipe", "CheckStatus"}).out), "StatusAnswer/Not Ready");
    EXPECT_EQ(send({"message", "WM_QUORVANE_CHECK_STATUS"}).out.trimmed(), "0");
    // A start beside it still ends silently.
    const ProgramRun second = runProgram("QuorvaneClient", {});
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_NE(next.process.state(), QProcess::NotRunning);
}

TEST(ClientProgram, MoreConnectionsThanDescriptorsDoNotTakeThePipeAway)
{
    qvtest::Sandbox sandbox;
    SetSplash(false);
    // The test itself holds all the connections at once.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit raised = saved;
    raised.rlim_cur = std::min<rlim_t>(saved.rlim_max, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    if (raised.rlim_cur < 1200)
        GTEST_SKIP() << "the test cannot open enough descriptors";
    RunningClient client(1024); // as `prlimit --nofile=1024`
    ASSERT_TRUE(client.waitUntilListening());

    std::vector<int> peers;
    const QByteArray name = QFile::encodeName(ClientPipeSocketPath());
    for (int i = 0; i < 1100; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
            peers.push_back(fd);
        else if (fd >= 0)
            ::close(fd);
    }
    EXPECT_GT(peers.size(), 1000u);
    QThread::msleep(1000);
    // While they are all still connected, the client answers and keeps its pipe.
    EXPECT_TRUE(QFile::exists(ClientPipeSocketPath()));
    EXPECT_EQ(send({"message", "WM_QUORVANE_CHECK_STATUS"}).out.trimmed(), "0");
    for (const int fd : peers)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    QString status;
    for (int i = 0; i < 20 && status.isEmpty(); ++i)
        status = pipeStatus(send({"--timeout", "1000", "pipe", "CheckStatus"}).out);
    EXPECT_EQ(status, "StatusAnswer/Not Ready");
    EXPECT_TRUE(QFile::exists(ClientPipeSocketPath()));
    EXPECT_NE(client.process.state(), QProcess::NotRunning);
}

TEST(ClientProgram, SenderListsItsCommandWords)
{
    const ProgramRun help = send({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *word : {"CheckStatus", "NewFax", "QuorvaneTerminate", "SendTiffAndTagsFromPrinter",
                             "WM_QUORVANE_CHECK_STATUS", "WM_QUORVANE_SEND_FAX_EX"})
        EXPECT_TRUE(help.out.contains(word)) << word;
}
