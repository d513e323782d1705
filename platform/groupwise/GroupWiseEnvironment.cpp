/*
 * Default answers for a system with no GroupWise installation: no session class, no session or
 * Commander object, the real process list, and the interface language from the registry emulation.
 * Current and SetCurrent share one process-wide instance guarded by a mutex. Once a replacement is
 * installed with SetCurrent, every later Current call returns it until SetCurrent is called again.
 */
#include "platform/groupwise/GroupWiseEnvironment.h"

#include "platform/settings/Registry.h"
#include "platform/system/ProcessList.h"

#include <QMutex>
#include <QMutexLocker>

#include <stdexcept>

namespace {

// Guards g_current, so concurrent Current calls create the default only once and never see a
// half-replaced pointer.
QMutex g_lock;
std::shared_ptr<TGroupWiseEnvironment> g_current;

} // namespace

bool TGroupWiseEnvironment::IsSessionClassRegistered() { return false; }

std::optional<QStringList> TGroupWiseEnvironment::RunningProcessNames() { return ::RunningProcessNames(); }

std::shared_ptr<IGWSession> TGroupWiseEnvironment::CreateSession() { return nullptr; }

std::shared_ptr<IGWCommander> TGroupWiseEnvironment::CreateCommander() { return nullptr; }

QVariant TGroupWiseEnvironment::CreateSessionAndLogin()
{
    const std::shared_ptr<IGWSession> session = CreateSession();
    // With this class's own CreateSession the object is always null, so the default environment
    // answers with an invalid variant and never logs in.
    if (!session)
        return QVariant();
    return GroupWiseObjects::ToVariant(session->Login());
}

QString TGroupWiseEnvironment::ExecuteCommanderCommand(const QString &command)
{
    const std::shared_ptr<IGWCommander> commander = CreateCommander();
    if (!commander)
        throw std::runtime_error("GroupWise Commander is not registered");
    QString result;
    commander->Execute(command, result);
    return result;
}

QString TGroupWiseEnvironment::InterfaceLanguageCode()
{
    TRegistry registry(TRegistryRoot::CurrentUser);
    if (!registry.OpenKeyReadOnly(QStringLiteral("\\Software\\Novell\\GroupWise\\Interface Language")))
        return QString();
    // A key that opens but has no default value also gives an empty string, the same as a missing
    // key.
    return registry.ReadString(kRegistryDefaultValueName).value_or(QString());
}

std::shared_ptr<TGroupWiseEnvironment> TGroupWiseEnvironment::Current()
{
    QMutexLocker locker(&g_lock);
    // After SetCurrent(nullptr) the pointer is empty again, so a fresh default is built here.
    // Callers that still hold the old shared_ptr keep that environment alive after it is replaced.
    if (!g_current)
        g_current = std::make_shared<TGroupWiseEnvironment>();
    return g_current;
}

void TGroupWiseEnvironment::SetCurrent(std::shared_ptr<TGroupWiseEnvironment> environment)
{
    QMutexLocker locker(&g_lock);
    g_current = std::move(environment);
}
