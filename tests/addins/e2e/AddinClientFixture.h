#pragma once

#include "addins/common/ClientProcesses.h"
#include "client/ipc/ClientSocketPaths.h"
#include "commons_clients/settings/Settings.h"
#include "platform/ipc/LocalFrameClient.h"
#include "tests/common/ProgramRun.h"
#include "tests/common/SmtpPeerFixture.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <signal.h>

namespace addintest {

using qvtest::ProgramRun;

inline ProgramRun runProgram(const QString &program, const QStringList &arguments, int timeoutMs = 90000,
                             const QString &workingDirectory = QString())
{
    return qvtest::runProgram(program, arguments, timeoutMs, workingDirectory);
}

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

    ProgramRun simulate(const QStringList &arguments, int timeoutMs = 90000)
    {
        return runProgram(qvtest::binaryPath("bin/addin-host-simulator"), arguments, timeoutMs);
    }

    // Starts the client program and waits until both of its sockets take connections.
    void startClient()
    {
        m_client.setProcessChannelMode(QProcess::ForwardedChannels);
        m_client.start(qvtest::programPath("QuorvaneClient"), {});
        ASSERT_TRUE(m_client.waitForStarted());
        bool listening = false;
        for (int i = 0; i < 300 && !listening && m_client.state() == QProcess::Running; ++i) {
            TLocalFrameClient pipe;
            TLocalFrameClient messages;
            listening = pipe.Connect(ClientPipeSocketPath(), 100) && messages.Connect(ClientMessageSocketPath(), 100);
            if (!listening)
                QThread::msleep(50);
        }
        ASSERT_TRUE(listening);
    }

    // From here on, a client started from the settings runs through a script that counts the
    // starts before it runs the client.
    QString countClientStarts()
    {
        const QString folder = m_sandbox->path("counting");
        const QString starts = m_sandbox->path("client-starts");
        const QString script = folder + "/QuorvaneClient";
        qvtest::writeFile(script, "#!/bin/sh\necho started >> '" + starts.toUtf8() + "'\nexec '" +
                                      qvtest::programPath("QuorvaneClient").toUtf8() + "' \"$@\"\n");
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        SetQuorvaneClientPath(folder);
        return starts;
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

} // namespace addintest
