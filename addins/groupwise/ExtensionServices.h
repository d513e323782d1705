#pragma once

#include "addins/common/ClientMessenger.h"
#include "addins/common/ClientProcesses.h"
#include "addins/common/PipeChannel.h"
#include "addins/common/WaitClock.h"
#include "platform/office/GroupWiseClientHost.h"

#include <QString>

#include <memory>

// The wait window of a running command; a seam, the logic has no windows.
class IExtensionUi
{
public:
    virtual ~IExtensionUi() = default;
    virtual void ShowWaitWindow(const QString &text, int timeoutSeconds) = 0;
    virtual void CloseWaitWindow() = 0;
};

// What the extension's objects reach outside themselves: the client's processes, waits, the pipe,
// the client's message window, the wait window and the hosting client's C3PO manager. The real
// ones by default; tests and the simulator replace them.
struct TExtensionServices
{
    std::shared_ptr<IClientProcesses> processes;
    std::shared_ptr<IWaitClock> clock;
    TAddinPipeChannel::PipeFactory pipeFactory;
    std::shared_ptr<IClientMessenger> messenger;
    std::shared_ptr<IExtensionUi> ui;
    // The library the extension lives in: icons and bitmaps come from it.
    QString libraryPath;
    // Set by the server's Init, cleared by DeInit.
    std::shared_ptr<IC3POManager> C3POManager;

    static TExtensionServices Real();
};

// The services of this process.
TExtensionServices &Extension();
