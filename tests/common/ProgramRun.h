#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace qvtest {

// What a program run to its end left behind; a run that outlives its time is killed.
struct ProgramRun
{
    bool finished = false;
    bool crashed = false; // ended by a signal; exitCode is then the signal's number
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 ms = 0;
};

// Runs in `workingDirectory` when given, else in the test's own folder.
inline ProgramRun runProgram(const QString &program, const QStringList &arguments, int timeoutMs,
                             const QString &workingDirectory = QString())
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    ProgramRun run;
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished)
        process.kill(), process.waitForFinished();
    run.ms = timer.elapsed();
    run.crashed = run.finished && process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace qvtest
