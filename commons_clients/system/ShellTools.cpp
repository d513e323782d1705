/*
 * Shell-folder and shortcut calls. Only kinds 0 and 3 resolve, from Qt's writable standard
 * locations. Registration and shortcut calls do nothing and give false.
 */
#include "commons_clients/system/ShellTools.h"

#include <QStandardPaths>

bool RegisterComServer(const QString &, bool) { return false; }

QString GetShellFolderPath(int kind)
{
    QString path;
    if (kind == 0)
        path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    else if (kind == 3)
        path = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    // An empty location stays empty rather than becoming "/".
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path;
}

bool CreateShellLink(const QString &, int, QString &linkPath)
{
    linkPath.clear();
    return false;
}

bool DeleteShellLink(const QString &, int) { return false; }
