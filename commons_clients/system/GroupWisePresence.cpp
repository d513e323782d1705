/*
 * Answers whether the GroupWise client is installed or running, fetches a logged-in account and
 * asks the client to refresh, each through the current TGroupWiseEnvironment; every call catches
 * any exception and turns it into false, an invalid variant or nothing.
 */
#include "commons_clients/system/GroupWisePresence.h"

#include "platform/groupwise/GroupWiseEnvironment.h"

#include <exception>

bool IsGroupWiseInstalled()
{
    try {
        return TGroupWiseEnvironment::Current()->IsSessionClassRegistered();
    } catch (...) {
        return false;
    }
}

bool IsGroupWiseRunning()
{
    try {
        const std::optional<QStringList> names = TGroupWiseEnvironment::Current()->RunningProcessNames();
        return names && names->contains(QStringLiteral("grpwise.exe"), Qt::CaseInsensitive);
    } catch (...) {
        return false;
    }
}

QVariant GetGroupWiseAccount()
{
    try {
        const QVariant account = TGroupWiseEnvironment::Current()->CreateSessionAndLogin();
        // A valid but null variant also counts as no account, so callers see one empty form only.
        if (!account.isValid() || account.isNull())
            return QVariant();
        return account;
    } catch (...) {
        return QVariant();
    }
}

void RefreshGroupWise()
{
    try {
        TGroupWiseEnvironment::Current()->ExecuteCommanderCommand(QStringLiteral("Refresh()"));
    } catch (...) {
    }
}
