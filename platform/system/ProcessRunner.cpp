#include "platform/system/ProcessRunner.h"

#include "platform/system/PlatformLog.h"

#include <QElapsedTimer>
#include <QProcess>

TProcessResult TProcessRunner::Run(const QString &program, const QStringList &arguments, int timeoutMs,
                                   const QString &workingDirectory, const std::function<bool()> &stop)
{
    TProcessResult result;
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs)) {
        qCWarning(lcPlatform).noquote() << "cannot start" << program << "-" << process.errorString();
        return result;
    }
    result.started = true;
    QElapsedTimer running;
    running.start();
    bool finished = false;
    if (!stop) {
        finished = process.waitForFinished(timeoutMs);
        result.timedOut = !finished;
    }
    while (!finished && !result.timedOut && !result.stopped) {
        finished = process.waitForFinished(StopPollMs) || process.state() == QProcess::NotRunning;
        if (finished)
            break;
        if (stop())
            result.stopped = true;
        else if (timeoutMs >= 0 && running.elapsed() >= timeoutMs)
            result.timedOut = true;
    }
    if (!finished) {
        if (result.timedOut)
            qCWarning(lcPlatform).noquote() << program << "did not finish within" << timeoutMs << "ms and was stopped";
        process.kill();
        process.waitForFinished(2000);
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}
