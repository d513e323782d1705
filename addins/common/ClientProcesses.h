#pragma once

#include <QString>

// Whether the client program runs, and starting it. A seam, so the channel's tests decide what
// runs; TClientProcesses asks the system.
class IClientProcesses
{
public:
    virtual ~IClientProcesses() = default;
    // The client of this user: the process that holds the client's single-instance lock in this
    // user's runtime folder, owned by this user and running the client's executable.
    virtual bool IsClientRunningForCurrentUser() = 0;
    // Any process running the client's executable, whoever owns it.
    virtual bool IsClientRunning() = 0;
    // Starts the client from the setting QuorvaneClientPath, else the default installation folder.
    // False when the program is not there or cannot be started.
    virtual bool StartClientProcess() = 0;
};

class TClientProcesses : public IClientProcesses
{
public:
    // The client's executable name; process names must equal it exactly.
    static constexpr const char *kClientExecutable = "QuorvaneClient";

    bool IsClientRunningForCurrentUser() override;
    bool IsClientRunning() override;
    bool StartClientProcess() override;

    // The program StartClientProcess runs: the folder from the settings (or the default one) with
    // the executable name appended.
    static QString ClientProgramPath();

    // Looks at one process below `procRoot` (normally "/proc"): it runs the client's executable,
    // and, when `ownerUid` is not negative, its real user is that uid.
    static bool IsClientProcess(const QString &procRoot, qint64 pid, qint64 ownerUid);
};
