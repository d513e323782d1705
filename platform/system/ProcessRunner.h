#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// Runs a program with an argument list (never a shell line) and waits for it with a time-out,
// after which the process is killed.
struct TProcessResult
{
    bool started = false;
    bool timedOut = false;
    bool stopped = false; // ended early because the caller's stop came
    bool crashed = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    bool ok() const { return started && !timedOut && !stopped && !crashed && exitCode == 0; }
};

class TProcessRunner
{
public:
    // With `stop`, asked every StopPollMs while the program runs: once it answers true, the
    // process is killed and the wait ends. An empty `environment` leaves the caller's.
    static TProcessResult Run(const QString &program, const QStringList &arguments, int timeoutMs,
                              const QString &workingDirectory = QString(), const std::function<bool()> &stop = {},
                              const QProcessEnvironment &environment = QProcessEnvironment());
    static constexpr int StopPollMs = 100;
};
