/*
 * Builds the production services once per process and hands out that same instance from Extension,
 * so replacing a member there changes it for every caller. ui and C3POManager stay empty in the
 * set Real returns.
 */
#include "addins/groupwise/ExtensionServices.h"

#include "platform/system/ModulePaths.h"

TExtensionServices TExtensionServices::Real()
{
    TExtensionServices services;
    services.processes = std::make_shared<TClientProcesses>();
    services.clock = std::make_shared<TRealWaitClock>();
    // Each call of the factory makes a new local pipe, so each command can own its channel.
    services.pipeFactory = [] { return std::make_unique<TLocalAddinPipe>(); };
    services.messenger = std::make_shared<TClientMessenger>();
    services.libraryPath = ModuleFolder() + QStringLiteral("Quorvane_C3PO.so");
    return services;
}

TExtensionServices &Extension()
{
    static TExtensionServices services = TExtensionServices::Real();
    return services;
}
