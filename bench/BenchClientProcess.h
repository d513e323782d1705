#pragma once

// A QuorvaneClient process in a private sandbox for the benchmark programs: temporary HOME,
// XDG folders, registry files and runtime folder, splash off.
#include "client/ipc/ClientSocketPaths.h"
#include "client/ipc/PipeMessage.h"
#include "commons_clients/settings/Settings.h"
#include "platform/ipc/LocalFrameClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

class TBenchSandbox
{
public:
    TBenchSandbox()
    {
        const QString root = m_dir.path();
        for (const char *sub : {"home", "config", "data", "runtime", "tmp", "machine"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(root + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("HOME", (root + "/home").toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
        qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
        qputenv("TMPDIR", (root + "/tmp").toUtf8());
        qputenv("QUORVANE_MACHINE_REGISTRY", (root + "/machine/registry.ini").toUtf8());
        qputenv("QUORVANE_USER_REGISTRY", (root + "/config/quorvane/registry.ini").toUtf8());
        qputenv("QUORVANE_SECRET_STORE", "off");
        // A client of ours must not take jobs printed meanwhile into the user's real capture folder.
        qputenv("QUORVANE_CAPTURE_FOLDER", (root + "/capture").toUtf8());
        // Nor find itself a second start beside the user's real client.
        QDir(root).mkpath(QStringLiteral("instance"));
        QFile::setPermissions(root + "/instance",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("QUORVANE_INSTANCE_SCOPE", (root + "/instance").toUtf8());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        SetSplash(false);
        SetAutostart(false);
    }

private:
    QTemporaryDir m_dir;
};

class TBenchClient
{
public:
    // Starts the client and returns the milliseconds until its pipe accepts a connection (-1: never).
    double Start()
    {
        QElapsedTimer timer;
        timer.start();
        // QV_PROGRAM_DIR picks the program of another build, e.g. for figures before a change.
        const QString folder = qEnvironmentVariable("QV_PROGRAM_DIR", QCoreApplication::applicationDirPath());
        m_process.start(folder + "/QuorvaneClient", {});
        const QString pipe = ClientPipeSocketPath();
        while (timer.elapsed() < 20000) {
            TLocalFrameClient probe;
            if (probe.Connect(pipe, 50))
                return timer.nsecsElapsed() / 1e6;
            if (m_process.state() == QProcess::NotRunning && timer.elapsed() > 1000)
                return -1;
            QThread::usleep(200);
        }
        return -1;
    }
    qint64 Pid() const { return m_process.processId(); }
    void Stop()
    {
        QByteArray reply;
        TLocalFrameClient::Request(ClientPipeSocketPath(), BuildPipeRequest("QuorvaneTerminate"), 5000, reply);
        if (!m_process.waitForFinished(10000))
            m_process.kill(), m_process.waitForFinished();
    }
    ~TBenchClient()
    {
        if (m_process.state() != QProcess::NotRunning)
            Stop();
    }

private:
    QProcess m_process;
};
