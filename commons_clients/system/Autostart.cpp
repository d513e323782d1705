/*
 * Manages the desktop autostart entry that starts the client at login. RegisterAutostart builds
 * the entry text and writes it to the autostart folder. UnregisterAutostart deletes the current
 * and legacy entries. ApplyAutostartAtStart ties both to the on/off setting and skips writing when
 * IsBuildTreeProgram reports a build tree.
 */
#include "commons_clients/system/Autostart.h"

#include "commons_clients/system/DesktopEntry.h"
#include "platform/system/ModulePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString AutostartFileName(const QString &entryName)
{
    return DesktopEntry::ConfigHome() + QStringLiteral("/autostart/") + entryName + QStringLiteral(".desktop");
}

bool RegisterAutostart(const QString &programPath)
{
    if (!DesktopEntry::IsStorablePath(programPath))
        return false;
    // The Exec line takes the path as formatted by DesktopEntry::ExecArgument.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quorvane Client\n"
                                         "Comment=Fax client\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(DesktopEntry::ExecArgument(programPath));
    return DesktopEntry::Write(AutostartFileName(), entry);
}

void UnregisterAutostart()
{
    // Both names are removed, so an entry left under the older name stops starting anything.
    for (const char *name : {"QuorvaneClient", "Brimo"}) {
        const QString file = AutostartFileName(QString::fromLatin1(name));
        if (QFileInfo::exists(file))
            QFile::remove(file);
    }
}

bool IsBuildTreeProgram(const QString &programPath)
{
    const QString folder = QFileInfo(programPath).absolutePath() + u'/';
    // The program counts as a build tree when its data folder resolves to its own folder.
    return DataFolderOf(folder) == folder;
}

bool RegisterAutostartAtStart(const QString &programPath)
{
    if (IsBuildTreeProgram(programPath))
        return false;
    return RegisterAutostart(programPath);
}

bool ApplyAutostartAtStart(bool on, const QString &programPath)
{
    if (!on) {
        UnregisterAutostart();
        return false;
    }
    // An entry that cannot be written does not stop the start; the setting stays as chosen.
    if (!IsBuildTreeProgram(programPath)) {
        RegisterAutostart(programPath);
        return true;
    }
    // For a build tree nothing is written, so the answer is whether an entry written earlier is
    // present.
    return QFileInfo::exists(AutostartFileName());
}
