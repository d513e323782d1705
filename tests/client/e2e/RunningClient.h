#pragma once

#include "client/ipc/ClientSocketPaths.h"
#include "client/ipc/PipeMessage.h"
#include "platform/ipc/LocalFrameClient.h"
#include "platform/printing/CaptureChannel.h"
#include "tests/common/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <sys/resource.h>

// A running client in the sandbox, ended by the test or killed at the end.
class RunningClient
{
public:
    // openFiles: the client's descriptor limit, as `prlimit --nofile` sets it; 0 keeps the test's.
    // readOutput: the test reads what the client writes to standard output.
    // outputFile: both outputs go to the end of this file instead.
    explicit RunningClient(rlim_t openFiles = 0, bool readOutput = false, const QString &outputFile = QString())
    {
        process.setProcessChannelMode(readOutput ? QProcess::ForwardedErrorChannel : QProcess::ForwardedChannels);
        if (!outputFile.isEmpty()) {
            process.setProcessChannelMode(QProcess::SeparateChannels);
            process.setStandardOutputFile(outputFile, QIODevice::Append);
            process.setStandardErrorFile(outputFile, QIODevice::Append);
        }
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
    // Both sockets take connections.
    bool waitUntilListening()
    {
        for (int i = 0; i < 300; ++i) {
            TLocalFrameClient pipe;
            TLocalFrameClient messages;
            if (pipe.Connect(ClientPipeSocketPath(), 100) && messages.Connect(ClientMessageSocketPath(), 100))
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return false;
    }
    // The pipe answers: unlike a connection, which sockets a killed client left may still take.
    bool waitUntilAnswering()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            QByteArray reply;
            if (TLocalFrameClient::Request(ClientPipeSocketPath(), BuildPipeRequest("CheckStatus"), 1000, reply) &&
                !reply.isEmpty())
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return false;
    }
    QProcess process;
};
