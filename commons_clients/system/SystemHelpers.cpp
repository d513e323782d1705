/*
 * System questions answered from local sources. The Word version comes from TRegistry class keys.
 * The user name comes from the password database for the effective user id, and the pipe name is
 * built from that. A file version is given only for the running program, from its application
 * version. The user guide paths are built from the client's data folder.
 */
#include "commons_clients/system/SystemHelpers.h"

#include "commons_clients/system/FolderHelpers.h"
#include "platform/groupwise/GroupWiseEnvironment.h"
#include "platform/settings/Registry.h"
#include "platform/system/ModulePaths.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

// Gives nullopt when Software\Classes\<keyPath> cannot be opened, otherwise that key's default
// value.
std::optional<QString> readClassKeyDefault(TRegistryRoot root, const QString &keyPath)
{
    TRegistry registry(root);
    if (!registry.OpenKeyReadOnly(QStringLiteral("\\Software\\Classes\\") + keyPath))
        return std::nullopt;
    return registry.ReadString(kRegistryDefaultValueName);
}

} // namespace

bool IsRunningUnderWow64() { return false; }

QString GetWordVersion()
{
    const QString key = QStringLiteral("Word.Application\\CurVer");
    std::optional<QString> value = readClassKeyDefault(TRegistryRoot::CurrentUser, key);
    // The machine's key is read only when the user's key is missing. A user key holding another
    // value already gives empty.
    if (!value)
        value = readClassKeyDefault(TRegistryRoot::LocalMachine, key);
    if (!value)
        return QString();
    if (value->compare(QLatin1String("Word.Application.12"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("12");
    if (value->compare(QLatin1String("Word.Application.14"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("14");
    return QString();
}

QString GetCurrentUserName()
{
    // Without a password entry, or with an empty name, the result is "Unknown".
    if (const passwd *entry = ::getpwuid(::geteuid())) {
        const QString name = QString::fromLocal8Bit(entry->pw_name);
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("Unknown");
}

QString GetPipeServerName(const QString &userName)
{
    const QString prefix = QStringLiteral("QuorvaneClientPipeServer");
    QString name = userName.isEmpty() ? GetCurrentUserName() : userName;
    // The comparison ignores case, so a user called "unknown" also gets the bare prefix. Otherwise
    // blanks are dropped: user "a b" gives prefix + "ab".
    if (name.compare(QLatin1String("Unknown"), Qt::CaseInsensitive) == 0)
        return prefix;
    return prefix + name.remove(u' ');
}

bool GetFileVersion(const QString &file, int &major, int &minor, int &release, int &build)
{
    if (!QCoreApplication::instance() || file.isEmpty())
        return false;
    // Canonical paths resolve links and are empty for missing files. So only the running program's
    // own file, under any path, passes.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    if (program.isEmpty() || QFileInfo(file).canonicalFilePath() != program)
        return false;
    // Missing parts are 0: "2.5.1" gives 2, 5, 1, 0. More than four parts, or an empty version
    // (one empty part, which fails toInt), gives false.
    const QStringList parts = QCoreApplication::applicationVersion().split(u'.');
    int numbers[4] = {0, 0, 0, 0};
    if (parts.isEmpty() || parts.size() > 4)
        return false;
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        // Each part must be a whole number from 0 to 0xFFFF. Otherwise nothing is written to the
        // outputs.
        if (!ok || numbers[i] < 0 || numbers[i] > 0xFFFF)
            return false;
    }
    major = numbers[0];
    minor = numbers[1];
    release = numbers[2];
    build = numbers[3];
    return true;
}

namespace {

QString userGuideBase(const QString &language)
{
    // Only an empty language or exactly "English" (case matters) selects the English guide.
    const bool english = language.isEmpty() || language == QLatin1String("English");
    return DataFolderOf(GetClientProgramFolder()) +
           (english ? QStringLiteral("doc/userguide_en") : QStringLiteral("doc/userguide_de"));
}

} // namespace

QString UserGuidePath(const QString &language)
{
    // The .pdf is preferred; the .html is tried only when no .pdf exists.
    for (const char *extension : {".pdf", ".html"}) {
        const QString path = userGuideBase(language) + QLatin1String(extension);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// Always the .html path, whether it exists or not.
QString UserGuideFileName(const QString &language) { return userGuideBase(language) + QStringLiteral(".html"); }
