#include "commons_clients/settings/SettingsStore.h"

#include "commons_clients/settings/SettingsIni.h"

#include <functional>
#include <optional>

namespace {

// Reads `name` through `read` following the read rule; `operation` names the failure text.
template <typename T>
T readByRule(const char *operation, const QString &name, const T &defaultValue, TSettingsSection section,
             bool machineOnly, const std::function<std::optional<T>(const TRegistry &)> &read,
             const std::function<bool(TRegistry &, const T &)> &write)
{
    const std::unique_ptr<TRegistry> machine = OpenSettingsRegistryKey(TRegistryRoot::LocalMachine, false, section);
    const std::unique_ptr<TRegistry> user = OpenSettingsRegistryKey(TRegistryRoot::CurrentUser, true, section);
    if (!user)
        throw ERegistryException(QStringLiteral("%1: Init failed").arg(QLatin1String(operation)));

    T candidate = defaultValue;
    if (machine)
        candidate = read(*machine).value_or(defaultValue);
    if (machineOnly)
        return candidate;
    if (const std::optional<T> own = read(*user))
        return *own;
    // A value of the wrong kind is left alone: it answers with the candidate but is not replaced.
    if (!user->ValueExists(name))
        write(*user, candidate);
    return candidate;
}

std::unique_ptr<TRegistry> openUserForWrite(const char *operation, TSettingsSection section)
{
    std::unique_ptr<TRegistry> user = OpenSettingsRegistryKey(TRegistryRoot::CurrentUser, true, section);
    if (!user)
        throw ERegistryException(QStringLiteral("%1: Init failed").arg(QLatin1String(operation)));
    return user;
}

void throwWriteFailure(const char *operation, const QString &name, const TRegistry &key)
{
    throw ERegistryException(
        QStringLiteral("%1: writing \"%2\" failed. %3").arg(QLatin1String(operation), name, key.LastError()));
}

void throwIniFailure(const char *operation, const QString &name, const TSettingsIni &ini)
{
    throw ERegistryException(
        QStringLiteral("%1: writing \"%2\" failed. %3").arg(QLatin1String(operation), name, ini.LastError()));
}

} // namespace

QString SettingsSectionName(TSettingsSection section)
{
    switch (section) {
    case ssProfile:
        return QStringLiteral("Profile");
    case ssListOfSelectedAddressBooks:
        return QStringLiteral("ListOfSelectedAddressBooks");
    case ssMain:
        break;
    }
    return QStringLiteral("Main");
}

QString SettingsRegistryKeyPath(TSettingsSection section)
{
    const QString main = QStringLiteral("\\SOFTWARE\\Dravik\\FaxClient");
    return section == ssMain ? main : main + u'\\' + SettingsSectionName(section);
}

std::unique_ptr<TRegistry> OpenSettingsRegistryKey(TRegistryRoot root, bool writable, TSettingsSection section)
{
    try {
        auto key = std::make_unique<TRegistry>(root);
        if (key->OpenKey(SettingsRegistryKeyPath(section), writable && root == TRegistryRoot::CurrentUser))
            return key;
    } catch (...) {
    }
    return nullptr;
}

QString ClientRegValueString(const QString &name, const QString &defaultValue, TSettingsSection section,
                             bool machineOnly)
{
    return readByRule<QString>(
        "ClientRegValueString", name, defaultValue, section, machineOnly,
        [&](const TRegistry &k) { return k.ReadString(name); },
        [&](TRegistry &k, const QString &v) { return k.WriteString(name, v); });
}

bool ClientRegValueBool(const QString &name, bool defaultValue, TSettingsSection section, bool machineOnly)
{
    return readByRule<bool>(
        "ClientRegValueBool", name, defaultValue, section, machineOnly,
        [&](const TRegistry &k) { return k.ReadBool(name); },
        [&](TRegistry &k, const bool &v) { return k.WriteBool(name, v); });
}

qint32 ClientRegValueInteger(const QString &name, qint32 defaultValue, TSettingsSection section, bool machineOnly)
{
    return readByRule<qint32>(
        "ClientRegValueInteger", name, defaultValue, section, machineOnly,
        [&](const TRegistry &k) { return k.ReadInteger(name); },
        [&](TRegistry &k, const qint32 &v) { return k.WriteInteger(name, v); });
}

bool ClientRegWriteString(const QString &name, const QString &value, TSettingsSection section)
{
    const std::unique_ptr<TRegistry> user = openUserForWrite("ClientRegWriteString", section);
    if (!user->WriteString(name, value))
        throwWriteFailure("ClientRegWriteString", name, *user);
    return true;
}

bool ClientRegWriteBool(const QString &name, bool value, TSettingsSection section)
{
    const std::unique_ptr<TRegistry> user = openUserForWrite("ClientRegWriteBool", section);
    if (!user->WriteBool(name, value))
        throwWriteFailure("ClientRegWriteBool", name, *user);
    return true;
}

bool ClientRegWriteInteger(const QString &name, qint32 value, TSettingsSection section)
{
    const std::unique_ptr<TRegistry> user = openUserForWrite("ClientRegWriteInteger", section);
    if (!user->WriteInteger(name, value))
        throwWriteFailure("ClientRegWriteInteger", name, *user);
    return true;
}

QString SettingsReadString(const QString &name, const QString &defaultValue, TSettingsSection section,
                           bool registryOnly)
{
    if (!registryOnly) {
        std::unique_ptr<TSettingsIni> ini;
        if (OpenSettingsIni(&ini))
            return ini->ReadString(SettingsSectionName(section), name, defaultValue);
    }
    return ClientRegValueString(name, defaultValue, section, false);
}

bool SettingsReadBool(const QString &name, bool defaultValue, TSettingsSection section, bool registryOnly)
{
    if (!registryOnly) {
        std::unique_ptr<TSettingsIni> ini;
        if (OpenSettingsIni(&ini))
            return ini->ReadBool(SettingsSectionName(section), name, defaultValue);
    }
    return ClientRegValueBool(name, defaultValue, section, false);
}

qint32 SettingsReadInteger(const QString &name, qint32 defaultValue, TSettingsSection section, bool machineOnly,
                           bool registryOnly)
{
    if (!registryOnly) {
        std::unique_ptr<TSettingsIni> ini;
        if (OpenSettingsIni(&ini))
            return ini->ReadInteger(SettingsSectionName(section), name, defaultValue);
    }
    return ClientRegValueInteger(name, defaultValue, section, machineOnly);
}

void SettingsWriteString(const QString &name, const QString &value, TSettingsSection section, bool registryOnly)
{
    if (!registryOnly) {
        std::unique_ptr<TSettingsIni> ini;
        if (OpenSettingsIni(&ini) && !ini->WriteString(SettingsSectionName(section), name, value))
            throwIniFailure("SettingsWriteString", name, *ini);
    }
    ClientRegWriteString(name, value, section);
}

void SettingsWriteBool(const QString &name, bool value, TSettingsSection section, bool registryOnly)
{
    if (!registryOnly) {
        std::unique_ptr<TSettingsIni> ini;
        if (OpenSettingsIni(&ini) && !ini->WriteBool(SettingsSectionName(section), name, value))
            throwIniFailure("SettingsWriteBool", name, *ini);
    }
    ClientRegWriteBool(name, value, section);
}

void SettingsWriteInteger(const QString &name, qint32 value, TSettingsSection section, bool registryOnly)
{
    if (!registryOnly) {
        std::unique_ptr<TSettingsIni> ini;
        if (OpenSettingsIni(&ini) && !ini->WriteInteger(SettingsSectionName(section), name, value))
            throwIniFailure("SettingsWriteInteger", name, *ini);
    }
    ClientRegWriteInteger(name, value, section);
}
