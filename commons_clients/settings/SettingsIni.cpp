#include "commons_clients/settings/SettingsIni.h"

#include "platform/settings/AtomicFile.h"
#include "platform/system/UserFolders.h"
#include "platform/system/UserRights.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kIniFileName = QStringLiteral("QuorvaneClientSettings.ini");

} // namespace

QString SettingsIniSharedPath()
{
    QString base = UserFolders::EnvironmentMacroValue(QStringLiteral("ALLUSERSPROFILE"));
    if (!base.endsWith(u'/'))
        base += u'/';
    const QString folder = base + QStringLiteral("Dravik/Quorvane Client/");
    QDir().mkpath(folder);
    return folder + kIniFileName;
}

bool TestIniWritable(const QString &fileName) { return AtomicFile::isWritable(fileName); }

bool IsSettingsIniWritable() { return IsUserAdmin() && TestIniWritable(SettingsIniSharedPath()); }

bool OpenSettingsIni(std::unique_ptr<TSettingsIni> *ini)
{
    ini->reset();
    const QString shared = SettingsIniSharedPath();
    QString path = shared;
    if (!IsSettingsIniWritable()) {
        if (!QFileInfo::exists(shared))
            return false;
        const QString temp = UserFolders::UserTempFolder();
        if (temp.isEmpty())
            return false;
        path = temp + kIniFileName;
        const std::optional<QByteArray> content = AtomicFile::read(shared);
        if (!content ||
            !AtomicFile::write(path, *content, QFileDevice::ReadOwner | QFileDevice::WriteOwner, true, nullptr, false))
            return false;
    }
    auto file = std::make_unique<TSettingsIni>(path);
    const bool inUse = file->ReadBool(QStringLiteral("Main"), QStringLiteral("IsUseIni"), false);
    *ini = std::move(file);
    return inUse;
}

bool GetIsUseIni()
{
    std::unique_ptr<TSettingsIni> ini;
    return OpenSettingsIni(&ini);
}

bool SetIsUseIni(bool value)
{
    std::unique_ptr<TSettingsIni> ini;
    OpenSettingsIni(&ini);
    return ini && ini->WriteBool(QStringLiteral("Main"), QStringLiteral("IsUseIni"), value);
}
