#include "platform/system/SessionBus.h"

#include <QFileInfo>
#include <QtGlobal>

namespace SessionBus {

namespace {

// An address of no transport: the bus library refuses it without trying anything else.
constexpr char kNoBus[] = "disabled:";

} // namespace

bool Reachable()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address != kNoBus;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

void PreventAutolaunch()
{
    if (!Reachable())
        qputenv("DBUS_SESSION_BUS_ADDRESS", kNoBus);
}

} // namespace SessionBus
