#include "platform/system/ProcessRunner.h"

#include "platform/system/PlatformLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <signal.h>
#include <unistd.h>

namespace {

// How long the processes a killed program started may take to go.
constexpr int kGroupEndMs = 500;

// A process of the group still runs; one that was killed and waits to be collected by its new
// parent does not.
bool groupRuns(pid_t group)
{
    if (::kill(-group, 0) != 0)
        return false;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!entry.front().isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // After the name in parentheses: state, parent, process group.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(2).toInt() == group && fields.at(0) != "Z" && fields.at(0) != "X")
            return true;
    }
    return false;
}

// Ends the program and every process it started (an office program hands the work to a process
// of its own); they were given a process group of their own.
void killGroup(QProcess &process)
{
    const pid_t group = pid_t(process.processId());
    if (group > 0)
        ::kill(-group, SIGKILL);
    process.kill();
    process.waitForFinished(2000);
    QElapsedTimer waited;
    waited.start();
    while (group > 0 && groupRuns(group) && waited.elapsed() < kGroupEndMs)
        QThread::msleep(10);
}

} // namespace

TProcessResult TProcessRunner::Run(const QString &program, const QStringList &arguments, int timeoutMs,
                                   const QString &workingDirectory, const std::function<bool()> &stop,
                                   const QProcessEnvironment &environment)
{
    TProcessResult result;
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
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
        killGroup(process);
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}
