#include "commons_clients/system/FolderHelpers.h"

#include "commons_clients/settings/EnvironmentMacros.h"
#include "commons_clients/settings/Settings.h"
#include "platform/system/ModulePaths.h"
#include "platform/system/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcFolders, "qv.folders")

QString withSlash(const QString &path) { return path.isEmpty() || path.endsWith(u'/') ? path : path + u'/'; }

// Creates a missing folder (its last level private); an existing folder is taken as it is.
bool ensureFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QString clean = QDir::cleanPath(folder);
    if (!QDir().mkpath(clean))
        return QFileInfo(folder).isDir(); // another process may have created it meanwhile
    QFile::setPermissions(clean, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

// The system work folder, created private; empty when it or the per-user temporary folder is
// refused (a link, another user's folder, or one that others may enter).
QString systemWorkFolderCreated()
{
    const QString folder = GetSystemTempWorkFolder();
    QString error;
    if (folder.isEmpty() || UserFolders::EnsurePrivateFolder(folder, &error))
        return folder;
    qCWarning(lcFolders).noquote() << "Work folder refused:" << error;
    return QString();
}

} // namespace

QString GetSystemTempPath() { return UserFolders::UserTempFolder(); }

QString GetSystemTempWorkFolder()
{
    const QString temp = GetSystemTempPath();
    return temp.isEmpty() ? QString() : temp + QStringLiteral("Brimo/");
}

QString GetWorkTempFolder()
{
    if (GetIsUseSystemTemp())
        return systemWorkFolderCreated();
    const QString folder = withSlash(GetTempFolder().trimmed());
    if (!folder.isEmpty() && ensureFolder(folder)) {
        // Job files found here are sent with this user's account: a folder that others may write
        // to (or that is a link to one) cannot be the work folder.
        QString error;
        if (UserFolders::EnsurePrivateFolder(folder, &error))
            return folder;
        qCWarning(lcFolders).noquote() << "Work folder refused:" << error;
    }
    SetIsUseSystemTemp(true);
    return systemWorkFolderCreated();
}

QString GetLocalTemplatesFolder()
{
    const QString work = GetWorkTempFolder();
    return work.isEmpty() ? QString() : work + QStringLiteral("templates/");
}

QString GetClientProgramFolder()
{
    const QString module = ModuleFolder();
    if (module == ProgramFolder())
        return module;
    const QString stored = GetQuorvaneClientPath().trimmed();
    return stored.isEmpty() ? DefaultInstallationFolder() : withSlash(stored);
}

QString DefaultTemplatesFolder()
{
    // Installed, the data folder belongs to root and no user can write there; the templates then
    // live in the shared data folder, which every user of the machine reaches.
    const QString program = GetClientProgramFolder();
    const QString data = DataFolderOf(program);
    if (data == program)
        return data + QStringLiteral("templates/");
    const QString shared = UserFolders::EnvironmentMacroValue(QStringLiteral("ALLUSERSPROFILE"));
    return shared.isEmpty() ? data + QStringLiteral("templates/") : withSlash(shared) + QStringLiteral("templates/");
}

QString GetTemplatesFolder()
{
    QString folder;
    if (GetIsIP()) {
        folder = GetLocalTemplatesFolder();
    } else {
        folder = withSlash(GetSharedFolder().trimmed());
        // The default depends on where this program runs; storing it would keep a build tree's
        // folder for the installed program later. Only the user's own choice is stored.
        if (folder.isEmpty())
            folder = DefaultTemplatesFolder();
    }
    if (!folder.isEmpty())
        ensureFolder(folder);
    return folder;
}

QString GetOutgoingFaxFolder()
{
    const QString work = GetWorkTempFolder();
    if (work.isEmpty())
        return QString();
    const QString folder = work + QStringLiteral("OutgoingFax/");
    ensureFolder(folder);
    return folder;
}

QString GetSignaturesFolder()
{
    const QString appData = UserFolders::EnvironmentMacroValue(QStringLiteral("LOCALAPPDATA"));
    if (appData.isEmpty())
        return QString();
    const QString folder = withSlash(appData) + QStringLiteral("Dravik/Quorvane/Signatures/");
    QDir().mkpath(folder);
    return folder;
}

QString GetModuleFolder() { return ModuleFolder(); }

bool IsPathChanged(const QString &storedPath, const QString &newText)
{
    const QString stored = storedPath.trimmed();
    const QString text = newText.trimmed();
    if (IsEnvironmentMacro(stored))
        return stored.compare(text, Qt::CaseInsensitive) != 0;
    // A plain path names no variable: it expands to nothing and so always counts as changed.
    const QString expanded = ExpandEnvironmentMacro(text) + u'/';
    return expanded.compare(stored, Qt::CaseInsensitive) != 0;
}

QStringList GetSignatureList()
{
    const QString folder = GetSignaturesFolder();
    if (folder.isEmpty())
        return {};
    QStringList names;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        if (file.suffix().compare(QLatin1String("rtf"), Qt::CaseInsensitive) == 0)
            names << file.completeBaseName();
    }
    return names;
}

QString NewSignatureName()
{
    const QStringList names = GetSignatureList();
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("Signature_%1").arg(n);
        if (!names.contains(candidate, Qt::CaseInsensitive))
            return candidate;
    }
}
