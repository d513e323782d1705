#include "client/faxserver/FaxServerUnreachable.h"
#include "client/gui/tray/ClientStartup.h"
#include "client/gui/tray/InputRemote.h"
#include "client/ipc/ClientSocketPaths.h"
#include "client/ipc/PipeMessage.h"
#include "commons_clients/records/FaxEx.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/system/SystemHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "documents/imaging/TIFFConversion.h"
#include "platform/ipc/LocalFrameClient.h"
#include "platform/printing/CaptureChannel.h"
#include "platform/printing/PrintQueue.h"
#include "platform/settings/AtomicFile.h"
#include "platform/settings/Registry.h"
#include "platform/system/ProcessRunner.h"
#include "platform/system/UserFolders.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/common/FakeFaxServer.h"
#include "tests/client/common/TemplateListData.h"
#include "tests/client/e2e/InputRemoteClient.h"
#include "tests/client/e2e/RunningClient.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/ProgramRun.h"
#include "tests/common/ResponsivenessProbe.h"
#include "tests/common/SmtpPeerFixture.h"
#include "tests/common/TestPdf.h"
#include "tests/common/TestSupport.h"
#include "transports/smtp/SmtpLoginFailure.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using qvtest::ProgramRun;

ProgramRun runProgram(const QString &program, const QStringList &arguments, int timeoutMs = 30000)
{
    return qvtest::runProgram(qvtest::programPath(program), arguments, timeoutMs);
}

ProgramRun send(const QStringList &arguments) { return runProgram("quorvane-send", arguments); }

QString pipeStatus(const QByteArray &answer)
{
    TPipeDocument document;
    return document.Parse(answer.trimmed()) ? document.Command() + "/" + document.Value("Status") : QString();
}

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

// The installer's switches set the queue up and nothing more: they make no work folder and no
// capture folder of their user (root's would stay under /tmp), and do not even look at a work
// folder that others may enter.
TEST(ClientProgram, TheInstallersSwitchesMakeNoFoldersOfTheirUser)
{
    qvtest::Sandbox sandbox;
    SetSplash(false);
    const QString work = sandbox.path("runtime/quorvane/Brimo");
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_EQ(::chmod(QFile::encodeName(sandbox.path("runtime/quorvane")).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(work).constData(), 0755), 0);
    const auto entries = [](const QString &folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    for (const char *argument : {"/ip", "/dp"}) {
        const ProgramRun run = runProgram("QuorvaneClient", {argument});
        EXPECT_TRUE(run.finished) << argument;
        EXPECT_FALSE(run.err.contains("Work folder")) << argument << ": " << run.err.constData();
        EXPECT_EQ(entries(sandbox.path("capture")), QStringList()) << argument;
        EXPECT_EQ(entries(sandbox.path("runtime/quorvane")), QStringList{"Brimo"}) << argument;
        EXPECT_EQ(entries(work), QStringList()) << argument;
    }
}

TEST(ClientProgram, RemovingThePrinterSaysWhatItDid)
{
    qvtest::Sandbox sandbox;
    qvtest::PrivateCups cups(sandbox);
    const QString why = cups.Start();
    if (!why.isEmpty() || cups.Shared())
        GTEST_SKIP() << (why.isEmpty() ? "only root changes the shared scheduler's queues" : why.toStdString());
    QString error;
    ASSERT_TRUE(cups.InstallFaxQueue(error)) << error.toStdString();
    const ProgramRun run = runProgram("QuorvaneClient", {"/dp"});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.out.trimmed(), "The fax printer queue \"QuorvaneClientPrinter\" is removed.");
    EXPECT_TRUE(TPrintQueue::QueueMissing("QuorvaneClientPrinter"));
}

// The installer's path sets the printer up twice (the controller's start, then after installing):
// what it reports about the page settings it says once, also when the queue is there already.
TEST(ClientProgram, InstallingThePrinterSaysEachThingOnce)
{
    qvtest::Sandbox sandbox;
    qvtest::PrivateCups cups(sandbox);
    const QString why = cups.Start();
    if (!why.isEmpty() || cups.Shared())
        GTEST_SKIP() << (why.isEmpty() ? "only root changes the shared scheduler's queues" : why.toStdString());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const ProgramRun install = runProgram("QuorvaneClient", {"/ip"});
        EXPECT_EQ(install.out.trimmed(), "The fax printer queue \"QuorvaneClientPrinter\" is installed.");
        qsizetype pageLines = 0;
        for (const QByteArray &line : install.err.split('\n'))
            pageLines += line.contains("page settings of") ? 1 : 0;
        EXPECT_LE(pageLines, 1) << install.err.constData();
    }
}

// A second start ends at once; it says so on the terminal in the user's language, not silently.
TEST(ClientProgram, SecondStartSaysTheClientRunsAndTheFirstKeepsServing)
{
    qvtest::Sandbox sandbox;
    SetSplash(false);
    RunningClient first;
    ASSERT_TRUE(first.waitUntilListening());
    const ProgramRun second = runProgram("QuorvaneClient", {});
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0);
    ASSERT_TRUE(LoadEnglishTexts());
    const QString english = GetLanguageText(kAlreadyRunningText);
    EXPECT_EQ(QString::fromUtf8(second.err.trimmed()), english);
    EXPECT_EQ(second.out, QByteArray());
    SetLanguage("Deutsch");
    ASSERT_TRUE(LoadLanguage("Deutsch", qvtest::binaryPath("bin/Languages")));
    const ProgramRun german = runProgram("QuorvaneClient", {});
    EXPECT_EQ(german.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(german.err.trimmed()), GetLanguageText(kAlreadyRunningText));
    EXPECT_NE(GetLanguageText(kAlreadyRunningText), english);
    ASSERT_TRUE(LoadEnglishTexts());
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

namespace {

// Waits for the start's box whose caption and text begin with `expected`, answering the others;
// what was shown last.
QString waitForBox(const QString &boxes, const QString &expected)
{
    QString last;
    (void)QTest::qWaitFor(
        [&] {
            if (!QFile::exists(boxes + "/shown"))
                return false;
            last = QString::fromUtf8(qvtest::readFile(boxes + "/shown"));
            if (last.startsWith(expected))
                return true;
            if (!QFile::exists(boxes + "/answer")) {
                QFile::remove(boxes + "/shown");
                qvtest::writeFile(boxes + "/answer", {});
            }
            return false;
        },
        60000);
    return last;
}

} // namespace

// A German start speaks German in its boxes: settings that cannot be saved, and a mail server that
// cannot be reached, named with its reason below the advice.
TEST(ClientProgram, TheStartsBoxesSpeakTheUsersLanguageAndNameTheServer)
{
    const struct
    {
        const char *name;
        bool settingsReadOnly; // else the mail server cannot be reached
    } cases[] = {{"settings cannot be saved", true}, {"mail server cannot be reached", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Root writes every file: the run as an ordinary user shows this case.
        if (c.settingsReadOnly && ::geteuid() == 0)
            continue;
        qvtest::Sandbox sandbox;
        SetSplash(false);
        SetLanguage("Deutsch");
        const QString boxes = sandbox.path("boxes");
        ASSERT_TRUE(QDir().mkpath(boxes));
        sandbox.setEnv("QUORVANE_TEST_BOXES", boxes);
        ASSERT_TRUE(LoadLanguage("Deutsch", qvtest::binaryPath("bin/Languages")));
        const QString registry = TRegistry::RootFileName(TRegistryRoot::CurrentUser);
        const QString folder = QFileInfo(registry).absolutePath();
        quint16 closedPort = 0;
        QString expected;
        if (c.settingsReadOnly) {
            expected = GetLanguageText(kWarningCaptionText) + '\n' +
                       FormatText(GetLanguageText(kSettingsNotSavedText), {registry});
        } else {
            QTcpServer unused;
            ASSERT_TRUE(unused.listen(QHostAddress::LocalHost));
            closedPort = unused.serverPort();
            unused.close();
            SetAccountType(3);
            SetFaxserver("<TO>@fax.example");
            SetSMTPHost("127.0.0.1");
            SetSMTPPort(QString::number(closedPort));
            SetSMTPSenderEmail("sender@example.test");
            SetSMTPAuthenticationEnabled(false);
            SetSMTPSSLEnabled(false);
            // what happened (not reachable), not the account settings as its likely cause
            expected = GetLanguageText(kErrorCaptionText) + '\n' +
                       FormatText(GetLanguageText(TSmtpLoginFailure::kNotReachable), {QStringLiteral("127.0.0.1")}) +
                       QStringLiteral("\n127.0.0.1:%1: ").arg(closedPort);
        }
        ASSERT_FALSE(expected.contains("Warning") || expected.contains("Error")) << expected.toStdString();
        if (c.settingsReadOnly) {
            ASSERT_EQ(::chmod(QFile::encodeName(registry).constData(), 0400), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
        }
        {
            RunningClient client;
            ASSERT_TRUE(client.waitUntilListening());
            const QString shown = waitForBox(boxes, expected);
            EXPECT_TRUE(shown.startsWith(expected)) << shown.toStdString() << "\nnot\n" << expected.toStdString();
            // the socket's reason follows the server
            EXPECT_EQ(shown == expected, c.settingsReadOnly) << shown.toStdString();
            if (!c.settingsReadOnly) {
                EXPECT_TRUE(shown.endsWith(GetLanguageText(TSmtpLoginFailure::kCheckNetwork))) << shown.toStdString();
            }
            EXPECT_EQ(pipeStatus(send({"pipe", "QuorvaneTerminate"}).out), "ResponseAnswer/Complete");
            EXPECT_TRUE(client.process.waitForFinished(60000));
        }
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        ::chmod(QFile::encodeName(registry).constData(), 0600);
    }
    ASSERT_TRUE(LoadEnglishTexts());
}

// A start of the same user from another session (a terminal, ssh, a service) sees another
// runtime and temp folder, or none: it still finds the running client and ends.
TEST(ClientProgram, SecondStartWithAnotherEnvironmentEndsToo)
{
    qvtest::Sandbox sandbox;
    SetSplash(false);
    RunningClient first;
    ASSERT_TRUE(first.waitUntilListening());
    const QString otherRuntime = sandbox.path("other-runtime");
    QDir().mkpath(otherRuntime);
    QFile::setPermissions(otherRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const struct
    {
        const char *what;
        QString runtime; // null: unset
        QString temp;
    } starts[] = {{"another runtime and temp folder", otherRuntime, sandbox.path("other-tmp")},
                  {"no runtime folder", QString(), sandbox.path("tmp")}};
    for (const auto &start : starts) {
        QDir().mkpath(start.temp);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (start.runtime.isNull())
            environment.remove("XDG_RUNTIME_DIR");
        else
            environment.insert("XDG_RUNTIME_DIR", start.runtime);
        environment.insert("TMPDIR", start.temp);
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(qvtest::programPath("QuorvaneClient"), {});
        const bool ended = second.waitForFinished(20000);
        if (!ended) {
            second.kill();
            second.waitForFinished();
        }
        EXPECT_TRUE(ended) << start.what;
        EXPECT_EQ(second.exitCode(), 0) << start.what;
    }
    EXPECT_FALSE(QFile::exists(otherRuntime + "/quorvane/" + GetPipeServerName()));
    EXPECT_NE(first.process.state(), QProcess::NotRunning);
    EXPECT_EQ(pipeStatus(send({"pipe", "CheckStatus"}).out), "StatusAnswer/Not Ready");
}

// Started from a terminal the client says once that it is ready and where its pipe is; its debug
// lines stay off unless asked for.
TEST(ClientProgram, QuietTerminalAndOneReadyLine)
{
    EXPECT_EQ(ProgramLoggingRules(""), "qv.*.debug=false");
    EXPECT_EQ(ProgramLoggingRules("0"), "qv.*.debug=false");
    EXPECT_EQ(ProgramLoggingRules("1"), "qv.*.debug=true");

    qvtest::Sandbox sandbox;
    SetSplash(false);
    int master = -1, terminal = -1;
    ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    QProcess process;
    process.setChildProcessModifier([terminal] { ::dup2(terminal, STDOUT_FILENO); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_LOGGING_RULES");
    env.remove("QUORVANE_DEBUG");
    process.setProcessEnvironment(env);
    process.start(qvtest::programPath("QuorvaneClient"), {});
    ::close(terminal);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    QByteArray out;
    for (int i = 0; i < 600 && !out.contains('\n') && process.state() != QProcess::NotRunning; ++i) {
        char buffer[512];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, n);
        else
            QThread::msleep(50);
    }
    EXPECT_EQ(send({"message", "WM_QUORVANE_TERMINATE"}).out.trimmed(), "0");
    EXPECT_TRUE(process.waitForFinished(30000));
    ::close(master);
    EXPECT_EQ(QString::fromLocal8Bit(out).trimmed(), ReadyLine(ClientPipeSocketPath()));
    const QByteArray errors = process.readAllStandardError();
    EXPECT_FALSE(errors.contains("qv.")) << errors.constData();
    EXPECT_FALSE(errors.contains("loaded from")) << errors.constData();
}

// A launcher or a script that reads the client's output through a pipe gets the same line.
TEST(ClientProgram, TheReadyLineAlsoGoesToAPipe)
{
    qvtest::Sandbox sandbox;
    SetSplash(false);
    QProcess process;
    process.start(qvtest::programPath("QuorvaneClient"), {});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }, 60000));
    const QByteArray line = process.readLine().trimmed();
    EXPECT_EQ(send({"message", "WM_QUORVANE_TERMINATE"}).out.trimmed(), "0");
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(QString::fromLocal8Bit(line), ReadyLine(ClientPipeSocketPath()));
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

// The end of the desktop session, a service stop, a closed terminal and Ctrl+C end the client as
// its Quit does: nothing of it is left behind for the next start to clear up.
TEST(ClientProgram, TerminationSignalsEndTheClientAsQuitDoes)
{
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(number));
        qvtest::Sandbox sandbox;
        SetSplash(false);
        RunningClient client;
        ASSERT_TRUE(client.waitUntilAnswering());
        const QString block = "/dev/shm" + TCaptureChannel().Key();
        const QStringList left = {ClientPipeSocketPath(), ClientMessageSocketPath(), ClientInstanceLockPath(), block};
        // The printer is looked up once the client answers.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(block); }, 20000));
        for (const QString &file : left)
            EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
        ASSERT_EQ(::kill(pid_t(client.process.processId()), number), 0);
        ASSERT_TRUE(client.process.waitForFinished(20000));
        EXPECT_EQ(client.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client.process.exitCode(), 0);
        for (const QString &file : left)
            EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    }
}

// The end of the session can come while the client still starts, before its windows, servers and
// signal handlers of old were there: from its first step on (the one-instance lock) it ends as its
// Quit does, and leaves nothing behind either.
TEST(ClientProgram, ATerminationSignalAsTheClientStartsEndsItAsQuitDoes)
{
    // Whether the process holds the file open.
    const auto holds = [](qint64 pid, const QString &file) {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System))
            if (QFile::symLinkTarget(fds + "/" + fd) == file)
                return true;
        return false;
    };
    for (const int afterMs : {0, 50, 100, 150, 200}) {
        SCOPED_TRACE(afterMs);
        qvtest::Sandbox sandbox;
        SetSplash(false);
        const QString lock = ClientInstanceLockPath();
        RunningClient client;
        ASSERT_TRUE(client.process.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return holds(client.process.processId(), lock); }, 20000));
        QThread::msleep(afterMs);
        ASSERT_EQ(::kill(pid_t(client.process.processId()), SIGTERM), 0);
        ASSERT_TRUE(client.process.waitForFinished(20000));
        EXPECT_EQ(client.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client.process.exitCode(), 0);
        for (const QString &file :
             {ClientPipeSocketPath(), ClientMessageSocketPath(), lock, "/dev/shm" + TCaptureChannel().Key()})
            EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    }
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

    // A program the killed client was just starting (the printer lookup) can hold a copy of its
    // listening sockets for a moment after it died: they take connections that nobody answers, and
    // then refuse them until the next client has replaced them.
    RunningClient next;
    ASSERT_TRUE(next.waitUntilAnswering());
    EXPECT_EQ(pipeStatus(send({"pipe", "CheckStatus"}).out), "StatusAnswer/Not Ready");
    EXPECT_EQ(send({"message", "WM_QUORVANE_CHECK_STATUS"}).out.trimmed(), "0");
    // A start beside it still ends silently.
    const ProgramRun second = runProgram("QuorvaneClient", {});
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_NE(next.process.state(), QProcess::NotRunning);
}

// The folder of a job the client is handling (it has moved the printed pages there), or empty.
QString jobInHand()
{
    for (const QString &capture :
         {UserFolders::CaptureFolder(), QStringLiteral("/run/user/%1/quorvane/").arg(::geteuid()),
          QStringLiteral("/tmp/quorvane-%1/").arg(::geteuid())})
        for (const QFileInfo &job : QDir(capture + "Printer").entryInfoList({".job-*"}, QDir::Dirs | QDir::Hidden))
            if (!QDir(job.absoluteFilePath()).entryList({"*.tif"}, QDir::Files).isEmpty())
                return job.absoluteFilePath();
    return QString();
}

// Fax TIFFs of the work folder named after `title` with that many pages (a job's lie in a folder of
// its own there).
int workTiffsWithPages(const QString &work, const QString &title, int pages)
{
    int found = 0;
    QDirIterator it(work, {title + "*.tif"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found += TTIFFConversion::GetTIFFPageCount(it.next()) == pages ? 1 : 0;
    return found;
}

// A print the client was handling when it was killed waits for the next start; a start that
// cannot reach the mail system yet says why and keeps it for the one after.
class KilledJobTest : public SmtpPeerFixture
{
};

TEST_F(KilledJobTest, AJobAKilledClientWasHandlingArrivesAtTheNextStart)
{
    QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, *m_sandbox);
    const QString boxes = m_sandbox->path("boxes");
    ASSERT_TRUE(QDir().mkpath(boxes));
    m_sandbox->setEnv("QUORVANE_TEST_BOXES", boxes);
    SetSplash(false);
    SetNewFaxOption(1);
    // A name of this run: jobs other runs left in the user's real capture folders are not its own.
    const QString title = QStringLiteral("Long-%1").arg(QRandomGenerator::global()->bounded(1000000));
    const QString pdf = m_sandbox->path(title + ".pdf");
    QStringList pages;
    for (int page = 1; page <= 60; ++page)
        pages << QStringLiteral("page %1").arg(page);
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, pages));
    const QString work = GetWorkTempFolder();
    ASSERT_FALSE(work.isEmpty());
    QString job;
    {
        RunningClient killed;
        ASSERT_TRUE(killed.waitUntilAnswering());
        const TProcessResult lp = TProcessRunner::Run("lp", {"-d", "QuorvaneClientPrinter", pdf}, 30000);
        ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(job = jobInHand()).isEmpty(); }, 120000))
            << cups.ErrorLog().constData();
        // Whether the kill finds the pages still being drawn or drawn and the user told there is
        // no account yet depends on speed; either way the job is in the client's hands, not sent.
        ::kill(pid_t(killed.process.processId()), SIGKILL);
        ASSERT_TRUE(killed.process.waitForFinished(10000));
    }
    ASSERT_FALSE(QDir(job).entryList({"*.tif"}, QDir::Files).isEmpty());

    // No account signed in yet: the user is told, and the printed pages stay.
    {
        RunningClient notSignedIn;
        ASSERT_TRUE(notSignedIn.waitUntilAnswering());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(boxes + "/shown"); }, 120000));
        EXPECT_TRUE(qvtest::readFile(boxes + "/shown").contains("sign in"))
            << qvtest::readFile(boxes + "/shown").constData();
        EXPECT_EQ(pipeStatus(send({"pipe", "QuorvaneTerminate"}).out), "ResponseAnswer/Complete");
        ASSERT_TRUE(notSignedIn.process.waitForFinished(60000));
    }
    EXPECT_FALSE(QDir(job).entryList({"*.tif"}, QDir::Files).isEmpty());
    EXPECT_EQ(workTiffsWithPages(work, title, 60), 0);

    startPeerForClient("<TO>@fax.example");
    {
        RunningClient next;
        ASSERT_TRUE(next.waitUntilAnswering());
        EXPECT_TRUE(QTest::qWaitFor([&] { return workTiffsWithPages(work, title, 60) == 1; }, 120000))
            << QDir(work).entryList().join(' ').toStdString();
    }
    // Its form was still open when the client was killed, so the job waits for the next start
    // again: it is this test's own, and no later test's client may take it.
    QDir(job).removeRecursively();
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

namespace {

// Until the client says it is ready (signed in at its mail server), at most 20 s.
bool waitUntilReady()
{
    return QTest::qWaitFor(
        [] {
            QByteArray reply;
            return TLocalFrameClient::Request(ClientPipeSocketPath(), BuildPipeRequest("CheckStatus"), 1000, reply) &&
                   pipeStatus(reply) == "StatusAnswer/Ready";
        },
        20000);
}

// How long the running client takes to answer CheckStatus on its pipe; -1 when no answer comes
// within `waitMs`.
qint64 checkStatusMs(int waitMs = 1000)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray reply;
    if (!TLocalFrameClient::Request(ClientPipeSocketPath(), BuildPipeRequest("CheckStatus"), waitMs, reply) ||
        pipeStatus(reply).isEmpty())
        return -1;
    return clock.elapsed();
}

// The client against a mail or fax server that never lets its exchange end: a slow SMTP server
// (login at start), one whose reply or line never ends, and a fax server that sends its template
// list one byte at a time or without end (New fax).
class HostileServerClientTest : public SmtpPeerFixture
{
protected:
    static constexpr int kDeadlineMs = 3000;
};

} // namespace

TEST_F(HostileServerClientTest, PipeAnswersAndTheExchangeFailsWithinItsDeadline)
{
    ASSERT_TRUE(LoadEnglishTexts());
    const QString boxes = m_sandbox->path("boxes");
    ASSERT_TRUE(QDir().mkpath(boxes));
    m_sandbox->setEnv("QUORVANE_TEST_BOXES", boxes);
    m_sandbox->setEnv("QUORVANE_TEST_DEADLINE_MS", QString::number(kDeadlineMs));
    // The memory the client holds, not what the address sanitizer keeps of freed blocks.
    m_sandbox->setEnv("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":quarantine_size_mb=16");
    startPeerForClient("<TO>@fax.example");
    const QString replies = m_sandbox->path("fax-replies");
    FakeFaxServer faxServer(replies, {"--trickle", "0.5"});
    ASSERT_TRUE(faxServer.IsRunning());
    const struct
    {
        const char *name;
        const char *smtpMode; // empty: the real SMTP server
        bool send;            // the login at start works, the send of a mass fax meets the mode
        const char *templateReply;
    } cases[] = {
        {"slow SMTP server", "slow", false, ""},
        {"SMTP reply without end", "endless", false, ""},
        {"SMTP line without end", "hugeline", false, ""},
        {"slow SMTP server while sending", "slow", true, ""},
        {"SMTP reply without end while sending", "endless", true, ""},
        {"SMTP line without end while sending", "hugeline", true, ""},
        {"slow fax server", "", false, "GETTEMPLATEXML.trickle"},
        {"fax-server reply without end", "", false, "GETTEMPLATEXML.flood"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(replies).removeRecursively();
        QFile::remove(boxes + "/shown");
        qvtest::PeerProcess hostileSmtp;
        const bool smtp = *c.smtpMode != 0;
        if (smtp) {
            ASSERT_TRUE(hostileSmtp.startPython(
                "hostile_smtp_peer.py", {c.smtpMode, "--interval", "0.5", "--honest-first", c.send ? "1" : "0"}));
            SetSMTPPort(QString::number(hostileSmtp.port()));
            SetIsIP(false);
        } else {
            SetSMTPPort(QString::number(port()));
            faxServer.SetReply(c.templateReply, QByteArray("<DATAPACKET>") + QByteArray(1024 * 1024, ' '));
            SetIsIP(true);
            SetServerIP(faxServer.Host());
            SetServerPort(faxServer.Port());
        }

        QElapsedTimer sinceStart;
        sinceStart.start();
        RunningClient client;
        ASSERT_TRUE(client.waitUntilListening());
        const QString pid = QString::number(client.process.processId());
        const qint64 startBytes = qvtest::ResponsivenessProbe::statusBytes("VmRSS:", pid);
        QProcess request;
        if (c.send) {
            // A mass fax announced as the mail-merge add-in does, once the login at start worked.
            ASSERT_TRUE(waitUntilReady());
            const QString work = GetWorkTempFolder();
            TFaxEx job;
            job.FaxNumbers = "0301234";
            job.Subject = "Mass fax";
            job.BodyText = "Dear customer";
            job.Attachments = work + "merged-1.png";
            QImage page(400, 300, QImage::Format_RGB32);
            page.fill(Qt::white);
            ASSERT_TRUE(page.save(job.Attachments));
            ASSERT_TRUE(job.SaveFaxExToFile(TFaxEx::JobFilePath(work)));
            sinceStart.restart();
            request.start(
                qvtest::programPath("quorvane-send"),
                {"--timeout", "60000", "message", "WM_QUORVANE_SEND_FAX_EX", "--wparam", "1", "--lparam", "1"});
        } else if (!smtp) {
            ASSERT_TRUE(QTest::qWaitFor([] { return checkStatusMs() >= 0; }, 20000));
            sinceStart.restart();
            request.start(qvtest::programPath("quorvane-send"), {"--timeout", "60000", "pipe", "NewFax"});
        }
        auto failed = [&] {
            return QFile::exists(boxes + "/shown") ||
                   (c.send && (request.state() == QProcess::NotRunning || request.waitForFinished(1)));
        };
        qint64 slowest = 0;
        int unanswered = 0;
        int answered = 0;
        while (!failed() && sinceStart.elapsed() < 30000) {
            const qint64 ms = checkStatusMs(1500);
            unanswered += ms < 0 ? 1 : 0;
            answered += ms < 0 ? 0 : 1;
            slowest = std::max(slowest, ms);
            QThread::msleep(100);
        }
        const qint64 failedAfter = sinceStart.elapsed();
        const qint64 peakBytes = qvtest::ResponsivenessProbe::statusBytes("VmHWM:", pid);
        ASSERT_TRUE(failed());
        if (c.send) {
            EXPECT_EQ(request.readAllStandardOutput().trimmed(), "-1"); // not sent
        }
        std::printf("[ figures  ] %s: failed after %lld ms, slowest CheckStatus %lld ms, %d of %d unanswered within "
                    "1.5 s, client memory %lld MB (peak), %lld MB at start\n",
                    c.name, failedAfter, slowest, unanswered, answered + unanswered, peakBytes >> 20, startBytes >> 20);
        // A pipe the exchange held would answer nothing until the exchange ended; how fast it
        // answers is the benchmark's figure, not the test's (a busy machine slows any answer).
        EXPECT_GT(answered, unanswered);
        // The exchange ended by its deadline: without one, the slow or endless peer would have
        // held it past the 30 s the loop above waits. How soon it ended is the printed figure.
        EXPECT_LT(peakBytes - startBytes, 200LL * 1024 * 1024);
        if (!smtp) {
            // Once the box is closed the new fax opens all the same, only without the server's
            // templates.
            // The box says the server could not be reached (and names it).
            EXPECT_TRUE(qvtest::readFile(boxes + "/shown")
                            .contains(GetLanguageText(FaxServerUnreachable::kNotReachable)
                                          .section(QStringLiteral("%s"), 0, 0)
                                          .toUtf8()))
                << qvtest::readFile(boxes + "/shown").constData();
            ASSERT_TRUE(qvtest::writeFile(boxes + "/answer", {}));
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return qvtest::readFile(boxes + "/windows").contains("FaxForm"); }, 20000));
        }
        request.kill();
        request.waitForFinished();
    }
}

TEST_F(HostileServerClientTest, LargeValidTemplateListsKeepThePipeAnsweringAndMemoryBounded)
{
    ASSERT_TRUE(LoadEnglishTexts());
    // The memory the client holds, not what the address sanitizer keeps of freed blocks.
    m_sandbox->setEnv("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":quarantine_size_mb=16");
    startPeerForClient("<TO>@fax.example");
    FakeFaxServer faxServer(m_sandbox->path("fax-replies"));
    ASSERT_TRUE(faxServer.IsRunning());
    SetIsIP(true);
    SetServerIP(faxServer.Host());
    SetServerPort(faxServer.Port());
    const struct
    {
        const char *name;
        QByteArray list;
    } cases[] = {
        {"70,000 distinct fields", qvtest::templateListData(0, 70000)},
        {"140,000 records", qvtest::templateListData(140000, 0, false)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        faxServer.SetReply("GETTEMPLATEXML", c.list);
        RunningClient client;
        ASSERT_TRUE(client.waitUntilListening());
        ASSERT_TRUE(QTest::qWaitFor([] { return checkStatusMs() >= 0; }, 20000));
        const QString pid = QString::number(client.process.processId());
        const qint64 startBytes = qvtest::ResponsivenessProbe::statusBytes("VmRSS:", pid);
        // The template lists reloaded as the mail-merge add-in asks for them.
        QProcess request;
        request.start(qvtest::programPath("quorvane-send"),
                      {"--timeout", "600000", "message", "WM_QUORVANE_LOAD_TEMPLATES_AND_EXTENSIONS"});
        ASSERT_TRUE(request.waitForStarted());
        QElapsedTimer sinceRequest;
        sinceRequest.start();
        qint64 slowest = 0;
        int unanswered = 0;
        int answered = 0;
        while (!request.waitForFinished(100) && sinceRequest.elapsed() < 600000) {
            const qint64 ms = checkStatusMs(1500);
            unanswered += ms < 0 ? 1 : 0;
            answered += ms < 0 ? 0 : 1;
            slowest = std::max(slowest, ms);
        }
        const qint64 loadedAfter = sinceRequest.elapsed();
        const qint64 peakBytes = qvtest::ResponsivenessProbe::statusBytes("VmHWM:", pid);
        ASSERT_EQ(request.state(), QProcess::NotRunning);
        EXPECT_EQ(request.readAllStandardOutput().trimmed(), "0");
        EXPECT_TRUE(faxServer.Received().contains("GETTEMPLATEXML"));
        std::printf("[ figures  ] %s (%lld bytes): loaded after %lld ms, slowest CheckStatus %lld ms, %d of %d "
                    "unanswered within 1.5 s, client memory %lld MB (peak), %lld MB before\n",
                    c.name, qint64(c.list.size()), loadedAfter, slowest, unanswered, answered + unanswered,
                    peakBytes >> 20, startBytes >> 20);
        EXPECT_GT(answered, unanswered);
        EXPECT_LT(peakBytes, 400LL * 1024 * 1024);
        send({"pipe", "QuorvaneTerminate"});
        EXPECT_TRUE(client.process.waitForFinished(10000));
    }
}

TEST_F(HostileServerClientTest, TerminateEndsASlowExchangeAndTheProgramAtOnce)
{
    ASSERT_TRUE(LoadEnglishTexts());
    // The time is the program's: the leak sanitizer's scan at exit (other tests keep it) is left out.
    m_sandbox->setEnv("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":detect_leaks=0");
    startPeerForClient("<TO>@fax.example");
    const QString replies = m_sandbox->path("fax-replies");
    FakeFaxServer faxServer(replies, {"--trickle", "5"});
    ASSERT_TRUE(faxServer.IsRunning());
    const struct
    {
        const char *name;
        bool slowSmtp; // else a slow fax server while the lists are reloaded
    } cases[] = {
        {"SMTP login at one byte per 5 s", true},
        {"fax server at one byte per 5 s", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::PeerProcess slowSmtp;
        QProcess request;
        const int received = int(faxServer.Received().size());
        if (c.slowSmtp) {
            ASSERT_TRUE(slowSmtp.startPython("hostile_smtp_peer.py", {"slow", "--interval", "5"}));
            SetSMTPPort(QString::number(slowSmtp.port()));
            SetIsIP(false);
        } else {
            SetSMTPPort(QString::number(port()));
            SetIsIP(true);
            SetServerIP(faxServer.Host());
            SetServerPort(faxServer.Port());
            faxServer.SetReply("GETEXTENSIONXML.trickle", "<DATAPACKET>");
            faxServer.SetReply("GETTEMPLATEXML", qvtest::templateListData(3));
        }
        RunningClient client;
        ASSERT_TRUE(client.waitUntilListening());
        if (c.slowSmtp) {
            // The login at start has begun: the greeting trickles in.
            ASSERT_TRUE(QTest::qWaitFor([&] { return checkStatusMs() >= 0; }, 20000));
            QThread::msleep(1500);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([] { return checkStatusMs() >= 0; }, 20000));
            request.start(qvtest::programPath("quorvane-send"),
                          {"--timeout", "60000", "message", "WM_QUORVANE_LOAD_TEMPLATES_AND_EXTENSIONS"});
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return faxServer.Received().mid(received).contains("GETEXTENSIONXML"); }, 20000));
        }
        // Sent from here: starting a sender program would add its own start to the time.
        QElapsedTimer sinceTerminate;
        sinceTerminate.start();
        QByteArray answer;
        EXPECT_TRUE(
            TLocalFrameClient::Request(ClientPipeSocketPath(), BuildPipeRequest("QuorvaneTerminate"), 5000, answer));
        EXPECT_EQ(pipeStatus(answer), "ResponseAnswer/Complete");
        ASSERT_TRUE(client.process.waitForFinished(10000));
        const qint64 endedAfter = sinceTerminate.elapsed();
        std::printf("[ figures  ] %s: ended %lld ms after the terminate\n", c.name, endedAfter);
        EXPECT_LT(endedAfter, 2000);
        EXPECT_EQ(client.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client.process.exitCode(), 0);
        // No exchange started after the terminate.
        QThread::msleep(300);
        EXPECT_FALSE(faxServer.Received().mid(received).contains("GETTEMPLATEXML"));
        request.waitForFinished(10000);
        QFile::remove(replies + "/GETEXTENSIONXML.trickle");
    }
}

namespace {

// A virtual X server for a client whose input must come as a user's does: through the display
// server into the event queue, where a wait that leaves user input out holds it back.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        if (m_server.waitForReadyRead(30000))
            m_name = ":" + QString::fromLatin1(m_server.readLine().trimmed());
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    // Empty when no display server could start.
    QString name() const { return m_name; }

    // A left click at a point of a native window: moved there, pressed and released as the mouse
    // would.
    bool click(quint32 window, int x, int y, int globalX, int globalY) const
    {
        xcb_connection_t *connection = xcb_connect(m_name.toLatin1().constData(), nullptr);
        bool sent = !xcb_connection_has_error(connection);
        const xcb_screen_t *screen = sent ? xcb_setup_roots_iterator(xcb_get_setup(connection)).data : nullptr;
        for (const uint8_t type :
             {uint8_t(XCB_MOTION_NOTIFY), uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
            if (!sent)
                break;
            xcb_button_press_event_t event{};
            event.response_type = type;
            event.detail = type == XCB_MOTION_NOTIFY ? 0 : 1;
            event.time = XCB_CURRENT_TIME;
            event.root = screen->root;
            event.event = window;
            event.child = XCB_NONE;
            event.root_x = int16_t(globalX);
            event.root_y = int16_t(globalY);
            event.event_x = int16_t(x);
            event.event_y = int16_t(y);
            event.state = type == XCB_BUTTON_RELEASE ? uint16_t(XCB_BUTTON_MASK_1) : 0;
            event.same_screen = 1;
            // No event mask: the event goes to the client that made the window.
            const xcb_void_cookie_t cookie =
                xcb_send_event_checked(connection, 0, window, 0, reinterpret_cast<const char *>(&event));
            if (xcb_generic_error_t *failure = xcb_request_check(connection, cookie)) {
                std::printf("send to %u failed: error %d\n", window, int(failure->error_code));
                std::free(failure);
                sent = false;
            }
            QThread::msleep(50);
        }
        sent = sent && xcb_flush(connection) > 0 && !xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        return sent;
    }

private:
    QProcess m_server;
    QString m_name;
};

} // namespace

// The template lists load from a fax server that sends one byte every 5 s, asked for by the
// mail-merge add-in or by a new fax chosen in the tray menu (which holds the tray's other actions
// back). The user opens the tray menu and clicks Quit: the click is taken at once, and the program
// ends within 2 s.
TEST_F(HostileServerClientTest, TrayQuitClickedDuringASlowTemplateRefreshEndsTheProgram)
{
    VirtualDisplay display;
    if (display.name().isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) can start";
    ASSERT_TRUE(LoadEnglishTexts());
    // The time is the program's: the leak sanitizer's scan at exit (other tests keep it) is left out.
    m_sandbox->setEnv("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":detect_leaks=0");
    m_sandbox->setEnv("DISPLAY", display.name());
    m_sandbox->setEnv("QT_QPA_PLATFORM", "xcb");
    startPeerForClient("<TO>@fax.example");
    FakeFaxServer faxServer(m_sandbox->path("fax-replies"), {"--trickle", "5"});
    ASSERT_TRUE(faxServer.IsRunning());
    SetSMTPPort(QString::number(port()));
    SetIsIP(true);
    SetServerIP(faxServer.Host());
    SetServerPort(faxServer.Port());
    faxServer.SetReply("GETTEMPLATEXML.trickle", qvtest::templateListData(3));
    const struct
    {
        const char *name;
        bool fromTray; // else the add-in's window message
    } cases[] = {
        {"lists reloaded for the mail-merge add-in", false},
        {"new fax chosen in the tray menu", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        InputRemoteClient remote(m_sandbox->path("input"));
        m_sandbox->setEnv(TInputRemote::kEnvironmentName, remote.path());
        RunningClient client;
        ASSERT_TRUE(remote.accept([&] { return client.process.state() != QProcess::NotRunning; }, 30000));
        ASSERT_TRUE(client.waitUntilListening());
        // Signed in at the mail server: the tray's New fax opens a fax.
        ASSERT_TRUE(waitUntilReady());
        const int received = int(faxServer.Received().size());
        QProcess request;
        if (c.fromTray) {
            ASSERT_TRUE(remote.clickTrayItem("mnuNew").value("ok").toBool());
        } else {
            request.start(qvtest::programPath("quorvane-send"),
                          {"--timeout", "60000", "message", "WM_QUORVANE_LOAD_TEMPLATES_AND_EXTENSIONS"});
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return faxServer.Received().mid(received).contains("GETTEMPLATEXML"); }, 20000));

        ASSERT_TRUE(remote.request({{"do", "popup"}, {"path", "mnuTNA"}}).value("ok").toBool());
        QJsonObject spot;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                spot = remote.request({{"do", "spot"}, {"path", "mnuTNA"}, {"action", "mnuExit"}}, 1000);
                return spot.value("ok").toBool();
            },
            10000))
            << spot.value("error").toString().toStdString();
        if (c.fromTray) {
            // Only Quit is offered while the tray's action waits.
            for (const char *held : {"mnuNew", "mnuConfig"})
                EXPECT_FALSE(
                    remote.request({{"do", "spot"}, {"path", "mnuTNA"}, {"action", held}}, 5000).value("ok").toBool())
                    << held;
        }
        QElapsedTimer sinceClick;
        sinceClick.start();
        ASSERT_TRUE(display.click(spot.value("window").toString().toUInt(), spot.value("x").toInt(),
                                  spot.value("y").toInt(), spot.value("globalX").toInt(),
                                  spot.value("globalY").toInt()));
        ASSERT_TRUE(client.process.waitForFinished(10000))
            << "the click on Quit waits for the exchange; the program shows "
            << QJsonDocument(remote.request({{"do", "state"}}, 5000)).toJson(QJsonDocument::Compact).toStdString();
        const qint64 endedAfter = sinceClick.elapsed();
        std::printf("[ figures  ] %s: ended %lld ms after the click on Quit\n", c.name, endedAfter);
        EXPECT_LT(endedAfter, 2000);
        EXPECT_EQ(client.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client.process.exitCode(), 0);
        request.waitForFinished(10000);
    }
}

// Settings saves killed at any moment leave temporary copies of the settings file (which may hold
// a scrambled password); once they are older than a minute, the next start removes them.
TEST(ClientProgram, KilledSavesLeaveNoOldTemporaryCopyAfterTheNextStart)
{
    qvtest::Sandbox sandbox;
    SetSplash(false);
    const QString registry = TRegistry::RootFileName(TRegistryRoot::CurrentUser);
    const QString folder = QFileInfo(registry).absolutePath();
    for (int kill = 0; kill < 200; ++kill) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (int n = 0;; ++n)
                AtomicFile::write(registry, "[SOFTWARE\\Dravik\\FaxClient]\nSMTPPassword=" + QByteArray::number(n),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner, false);
        }
        QThread::usleep(QRandomGenerator::global()->bounded(1000, 15000));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    }
    const QDir::Filters files = QDir::Files | QDir::Hidden | QDir::System;
    const QStringList left = QDir(folder).entryList({".registry.ini.*"}, files);
    std::printf("[ figures  ] 200 killed saves left %lld temporary copies\n", qlonglong(left.size()));
    // A minute passes.
    for (const QString &name : left) {
        QFile copy(folder + "/" + name);
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        ASSERT_TRUE(copy.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
    }

    RunningClient next;
    ASSERT_TRUE(next.waitUntilListening());
    const QDateTime minuteAgo = QDateTime::currentDateTime().addSecs(-60);
    for (const QFileInfo &copy : QDir(folder).entryInfoList({".registry.ini.*"}, files))
        EXPECT_GT(copy.lastModified(), minuteAgo) << copy.fileName().toStdString();
}

// Once the login made the user's runtime folder, a start makes nothing under /tmp, and its Quit
// removes what earlier sessions left there (a start made before the login folder existed).
TEST(ClientProgram, AStartAndQuitLeaveNothingOfTheUserUnderTmp)
{
    const QString login = QStringLiteral("/run/user/%1").arg(::geteuid());
    if (!QFileInfo(login).isDir() || QFileInfo(login).ownerId() != ::geteuid())
        GTEST_SKIP() << "this user has no runtime folder of a login";
    qvtest::Sandbox sandbox;
    sandbox.useRealCaptureFolder();
    sandbox.setEnv("QUORVANE_INSTANCE_SCOPE", QString()); // the user's own lock, as installed clients have
    SetSplash(false);
    const QString earlier = QStringLiteral("/tmp/quorvane-%1").arg(::geteuid());
    const auto underTmp = [] {
        return QDir("/tmp").entryList({QStringLiteral("quorvane-%1*").arg(::geteuid())},
                                      QDir::AllEntries | QDir::Hidden | QDir::System);
    };
    const auto startAndQuit = [&](const QStringList &whileRunning) {
        RunningClient client;
        if (!client.waitUntilAnswering()) {
            ASSERT_NE(client.process.state(), QProcess::NotRunning) << "a client of this user runs already";
            FAIL() << "the client does not answer";
        }
        EXPECT_EQ(underTmp(), whileRunning);
        EXPECT_EQ(pipeStatus(send({"pipe", "QuorvaneTerminate"}).out), "ResponseAnswer/Complete");
        ASSERT_TRUE(client.process.waitForFinished(30000));
        EXPECT_EQ(underTmp(), QStringList());
    };
    // What a session before the login folder left: the work folder, the spool folder, its lock.
    if (!QFileInfo(earlier).isDir()) {
        ASSERT_TRUE(QDir().mkpath(earlier + "/Printer"));
        ASSERT_TRUE(qvtest::writeFile(earlier + "/Brimo/templates/FaxTemplates.xml", "<DATAPACKET/>"));
        ASSERT_TRUE(
            QFile::setPermissions(earlier, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    startAndQuit({QFileInfo(earlier).fileName()});
    if (HasFatalFailure())
        return;
    startAndQuit({});
}
