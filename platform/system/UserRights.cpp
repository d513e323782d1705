/*
 * Answers whether the user administers the workstation, from a provider that
 * SetIsUserAdminProvider installs or else from the effective uid and groups. IsUserAdmin copies
 * the provider under the mutex and calls it after unlocking.
 */
#include "platform/system/UserRights.h"

#include <QMutex>

#include <grp.h>
#include <unistd.h>

#include <vector>

namespace {

QMutex providerMutex;
std::function<bool()> provider;

bool realIsUserAdmin()
{
    if (::geteuid() == 0)
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? count : 0);
    // The effective group may be missing from the list getgroups gives, so it is always added.
    // When the second call fails, only that group is checked.
    if (count > 0 && ::getgroups(count, groups.data()) < 0)
        groups.clear();
    groups.push_back(::getegid());
    for (const char *name : {"sudo", "wheel", "admin"}) {
        struct group entry = {};
        struct group *g = nullptr;
        std::vector<char> buffer(16384);
        if (::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &g) != 0 || !g)
            continue;
        for (gid_t id : groups)
            if (id == g->gr_gid)
                return true;
    }
    return false;
}

} // namespace

bool IsUserAdmin()
{
    std::function<bool()> p;
    {
        QMutexLocker lock(&providerMutex);
        p = provider;
    }
    return p ? p() : realIsUserAdmin();
}

void SetIsUserAdminProvider(std::function<bool()> newProvider)
{
    QMutexLocker lock(&providerMutex);
    provider = std::move(newProvider);
}
