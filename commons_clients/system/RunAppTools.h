#pragma once

#include <QString>
#include <QStringList>

// Starting one helper program without a window and waiting for it. One process at a time, from
// the user thread: a second start before CloseRunHandles replaces the first.

// Starts the program with its argument list (never a shell line); its process id, or -1 when it
// could not be started.
qint64 RunHidden(const QString &program, const QStringList &arguments);

// Waits for the last started program; kills it when it has not ended within timeoutMs. True when
// it ended by itself in time.
bool WaitForRunHidden(int timeoutMs);

// Exit code of the last started program once it ended normally; -1 otherwise.
int RunHiddenExitCode();

// Forgets the last started program; one that still runs is killed first, so none outlives its
// caller.
void CloseRunHandles();
