#include "addins/common/ClientProcesses.h"
#include "client/ipc/ClientSocketPaths.h"
#include "commons_clients/settings/Settings.h"
#include "platform/ipc/LocalFrameClient.h"
#include "tests/common/SmtpPeerFixture.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <signal.h>

namespace {

struct SimulatorRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 ms = 0;
};

// The real client program with the SMTP transport against a real SMTP server, and the add-in
// host simulator sending pipe commands to it as an add-in does.
class AddinClientTest : public SmtpPeerFixture
{
protected:
    void SetUp() override
    {
        SmtpPeerFixture::SetUp();
        startPeerForClient("<TO>@fax.example");
        m_boxes = m_sandbox->path("boxes");
        QDir().mkpath(m_boxes);
        m_sandbox->setEnv("QUORVANE_TEST_BOXES", m_boxes);
    }

    void TearDown() override
    {
        if (m_client.state() != QProcess::NotRunning) {
            m_client.kill();
            m_client.waitForFinished();
        }
        // A client the simulator started: its pid is in the instance lock.
        qint64 pid = 0;
        QString host, application;
        QLockFile lock(ClientInstanceLockPath());
        if (QFileInfo::exists(ClientInstanceLockPath()) && lock.getLockInfo(&pid, &host, &application) && pid > 0 &&
            TClientProcesses::IsClientProcess("/proc", pid, -1)) {
            ::kill(pid_t(pid), SIGKILL);
            for (int i = 0; i < 100 && ::kill(pid_t(pid), 0) == 0; ++i)
                QThread::msleep(50);
        }
        SmtpPeerFixture::TearDown();
    }

    SimulatorRun simulate(const QStringList &arguments, int timeoutMs = 90000)
    {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(qvtest::binaryPath("bin/addin-host-simulator"), arguments);
        SimulatorRun run;
        run.finished = process.waitForFinished(timeoutMs);
        if (!run.finished)
            process.kill(), process.waitForFinished();
        run.ms = timer.elapsed();
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    QStringList windows() const
    {
        return QString::fromUtf8(qvtest::readFile(m_boxes + "/windows")).split('\n', Qt::SkipEmptyParts);
    }
    bool waitForWindow(const QString &name, int timeoutMs = 10000) const
    {
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            if (windows().contains(name))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    QString m_boxes;
    QProcess m_client;
};

} // namespace

TEST_F(AddinClientTest, NewFaxAfterReadyOpensAComposeWindow)
{
    m_client.setProcessChannelMode(QProcess::ForwardedChannels);
    m_client.start(qvtest::programPath("QuorvaneClient"), {});
    ASSERT_TRUE(m_client.waitForStarted());
    bool listening = false;
    for (int i = 0; i < 300 && !listening && m_client.state() == QProcess::Running; ++i) {
        TLocalFrameClient probe;
        listening = probe.Connect(ClientPipeSocketPath(), 100);
        if (!listening)
            QThread::msleep(50);
    }
    ASSERT_TRUE(listening);
    // The simulator sees the running client, waits until it reports its mail connection open,
    // sends the command and waits for its completion.
    const SimulatorRun run = simulate({"pipe", "NewFax"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "sent NewFax\ncomplete\n");
    EXPECT_TRUE(waitForWindow("FaxForm")) << windows().join(',').toStdString();
}

TEST_F(AddinClientTest, StoppedClientIsStartedFirst)
{
    SetQuorvaneClientPath(QFileInfo(qvtest::programPath("QuorvaneClient")).absolutePath());
    ASSERT_FALSE(QFileInfo::exists(ClientPipeSocketPath()));
    const SimulatorRun run = simulate({"pipe", "NewFax"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "sent NewFax\ncomplete\n");
    // The first poll comes only after the wait for the starting client.
    EXPECT_GE(run.ms, 10000);
    EXPECT_TRUE(QFileInfo::exists(ClientInstanceLockPath()));
    EXPECT_TRUE(waitForWindow("FaxForm")) << windows().join(',').toStdString();
}

TEST_F(AddinClientTest, BadClientPathFailsAndSendsNothing)
{
    SetQuorvaneClientPath(m_sandbox->path("no-client-here"));
    const SimulatorRun run = simulate({"pipe", "NewFax"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_LT(run.ms, 5000);
    // Nothing was started, so nothing listens.
    EXPECT_FALSE(QFileInfo::exists(ClientPipeSocketPath()));
    EXPECT_FALSE(QFileInfo::exists(ClientInstanceLockPath()));
}
