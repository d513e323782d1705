#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs a program with an argument list (never a shell line) and waits for it with a time-out,
// after which the process is killed.
struct TProcessResult
{
    bool started = false;
    bool timedOut = false;
    bool crashed = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    bool ok() const { return started && !timedOut && !crashed && exitCode == 0; }
};

class TProcessRunner
{
public:
    static TProcessResult Run(const QString &program, const QStringList &arguments, int timeoutMs,
                              const QString &workingDirectory = QString());
};
