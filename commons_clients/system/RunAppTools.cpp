/*
 * Keeps one helper process in a function-local slot. Each RunHidden kills and drops the previous
 * one before starting the next. Wait, exit code and close all act on that same slot.
 */
#include "commons_clients/system/RunAppTools.h"

#include <QProcess>

#include <memory>

namespace {

std::unique_ptr<QProcess> &lastProcess()
{
    static std::unique_ptr<QProcess> process;
    return process;
}

void killAndForget(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        // Gives a killed process up to 2 s to end before its QProcess is destroyed.
        process->waitForFinished(2000);
    }
    process.reset();
}

} // namespace

qint64 RunHidden(const QString &program, const QStringList &arguments)
{
    std::unique_ptr<QProcess> &process = lastProcess();
    killAndForget(process);
    process = std::make_unique<QProcess>();
    // The helper's output and input use this program's own channels, so nothing is buffered here.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->start(program, arguments);
    // A program that has not started within 10 s empties the slot, so RunHiddenExitCode then gives
    // -1.
    if (!process->waitForStarted(10000)) {
        process.reset();
        return -1;
    }
    return process->processId();
}

bool WaitForRunHidden(int timeoutMs)
{
    std::unique_ptr<QProcess> &process = lastProcess();
    if (!process)
        return false;
    if (process->state() == QProcess::NotRunning || process->waitForFinished(timeoutMs))
        return process->exitStatus() == QProcess::NormalExit;
    // A killed process does not end normally, so RunHiddenExitCode gives -1 afterwards, as it does
    // if it is still running.
    process->kill();
    process->waitForFinished(2000);
    return false;
}

int RunHiddenExitCode()
{
    const std::unique_ptr<QProcess> &process = lastProcess();
    if (!process || process->state() != QProcess::NotRunning || process->exitStatus() != QProcess::NormalExit)
        return -1;
    return process->exitCode();
}

void CloseRunHandles() { killAndForget(lastProcess()); }
