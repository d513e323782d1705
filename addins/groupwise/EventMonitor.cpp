/*
 * Handles host events by comparing the event's persistent id, ignoring case, with the ready and
 * shutdown ids, then acting through the shared process and messenger services. Any other event, a
 * non-GroupWise account or a missing process service leaves it answering true without doing
 * anything.
 */
#include "addins/groupwise/EventMonitor.h"

#include "addins/groupwise/ExtensionLog.h"
#include "addins/groupwise/ExtensionServices.h"
#include "client/ipc/WindowMessages.h"
#include "commons_clients/settings/Settings.h"

#include <exception>

bool EventMonitor::Notify(const QString &, const TGWEvent &evt)
{
    try {
        TExtensionServices &services = Extension();
        const QString id = evt.PersistentID;
        const bool ready = id.compare(kClientReady, Qt::CaseInsensitive) == 0;
        const bool shutdown = id.compare(kClientShutdown, Qt::CaseInsensitive) == 0;
        if ((!ready && !shutdown) || GetAccountType() != 0 || !services.processes)
            return true;
        // The running check keeps a repeated ready event from starting a second client for the
        // same user.
        if (ready && GetStartWithGroupWise() && !services.processes->IsClientRunningForCurrentUser()) {
            ExtensionLog::Line(QStringLiteral("EventMonitor"), QStringLiteral("Notify"),
                               QStringLiteral("start client"));
            services.processes->StartClientProcess();
        } else if (shutdown && GetCloseWithGroupWise() && services.processes->IsClientRunningForCurrentUser() &&
                   services.messenger) {
            // Sent to this user's client and waited for, as a broadcast would be.
            ExtensionLog::Line(QStringLiteral("EventMonitor"), QStringLiteral("Notify"),
                               QStringLiteral("close client"));
            services.messenger->Send(kWmQuorvaneTerminate, 0, 0, kTerminateTimeoutMs);
        }
    } catch (const std::exception &error) {
        ExtensionLog::Line(QStringLiteral("EventMonitor"), QStringLiteral("Notify"),
                           QString::fromLocal8Bit(error.what()));
        // A thrown settings or service error is logged and answered false.
        return false;
    }
    return true;
}
