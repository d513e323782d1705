#include "platform/system/ProcessRunner.h"

#include "platform/system/PlatformLog.h"

#include <QProcess>

TProcessResult TProcessRunner::Run(const QString &program, const QStringList &arguments, int timeoutMs,
                                   const QString &workingDirectory)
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
    if (!process.waitForFinished(timeoutMs)) {
        result.timedOut = true;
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
