/*
 * Builds TFaxServerEnvironment values. Defaults() fills every callback with fixed values.
 * FromSettings() starts from those and replaces the settings-backed ones with readers that fall
 * back to fixed values when a read throws; the folders then fall back to an empty string. Each
 * guarded callback reads the setting each time it is called. FileInFolder joins a folder and a
 * file name.
 */
#include "client/faxserver/FaxServerEnvironment.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FolderHelpers.h"

#include <QDir>

#include <exception>

namespace {
// Settings accessors throw when the user's store cannot be opened; the fax-server features then
// work with the fixed values instead of letting the exception reach an event handler.
template <typename T, typename F> std::function<T()> guarded(F read, T fallback)
{
    // read and fallback are captured by value, so the returned function holds its own copies. Only
    // exceptions derived from std::exception become the fallback; anything else still propagates.
    return [read, fallback]() -> T {
        try {
            return read();
        } catch (const std::exception &) {
            return fallback;
        }
    };
}
} // namespace

TFaxServerEnvironment TFaxServerEnvironment::Defaults()
{
    TFaxServerEnvironment env;
    env.IsIP = [] { return false; };
    env.ServerIP = [] { return QString(); };
    env.ServerPort = [] { return 13000; };
    env.WorkTempFolder = [] { return QDir::tempPath() + QStringLiteral("/"); };
    env.TemplatesFolder = [] { return QDir::tempPath() + QStringLiteral("/templates/"); };
    env.DefaultTemplateClient = [] { return -5; };
    env.DefaultEnclosuTemplate = [] { return -4; };
    env.OwnerEmail = [] { return QString(); };
    env.Now = [] { return QDateTime::currentDateTime(); };
    env.ScanJobRunning = [] { return false; };
    env.ScanLog = [](const QString &, int) {};
    return env;
}

TFaxServerEnvironment TFaxServerEnvironment::FromSettings()
{
    // Starting from Defaults() keeps OwnerEmail, Now, ScanJobRunning and ScanLog filled, so
    // calling them never meets an empty std::function.
    TFaxServerEnvironment env = Defaults();
    env.IsIP = guarded<bool>([] { return GetIsIP(); }, false);
    env.ServerIP = guarded<QString>([] { return GetServerIP().trimmed(); }, QString());
    env.ServerPort = guarded<int>([] { return int(GetServerPort()); }, 13000);
    env.DefaultTemplateClient = guarded<int>([] { return int(GetDefaultTemplateClient()); }, -5);
    env.DefaultEnclosuTemplate = guarded<int>([] { return int(GetDefaultEnclosuTemplate()); }, -4);
    // The folder fallbacks are empty, not the temporary paths of Defaults(), so FileInFolder and
    // WorkFile then return an empty name.
    env.WorkTempFolder = guarded<QString>([] { return GetWorkTempFolder(); }, QString());
    env.TemplatesFolder = guarded<QString>([] { return GetTemplatesFolder(); }, QString());
    return env;
}

QString TFaxServerEnvironment::FileInFolder(const QString &folder, const QString &name)
{
    // A blank folder gives no file rather than "/name", which would point at the root.
    if (folder.trimmed().isEmpty())
        return {};
    // "tmp" and "tmp/" both give "tmp/a.xml" for "a.xml". An empty name gives the folder with one
    // trailing '/', which RefreshTemplates relies on.
    return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + name;
}
