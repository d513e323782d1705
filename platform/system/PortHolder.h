#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// Who holds a local TCP port: the owner of the listening socket on it, as the kernel lists it in
// /proc/net/tcp and /proc/net/tcp6 (any local address).
namespace PortHolder {

// The user id of the listening socket's owner; nullopt when no listener is found.
std::optional<uid_t> ListeningUser(quint16 port);

// The user's login name; the number as text when the system knows no name for it.
QString UserName(uid_t uid);

} // namespace PortHolder
