#include "commons_clients/system/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return xdg;
    const QString home = qEnvironmentVariable("HOME");
    return (home.isEmpty() ? QDir::homePath() : home) + QStringLiteral("/.config");
}

// The program as one quoted Exec argument: inside quotes ", `, $ and \ take a backslash, and the
// file format itself doubles every backslash; "%" starts a field code and is written "%%".
QString execArgument(const QString &programPath)
{
    QString quoted;
    for (QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\") + c;
        else if (c == u'\\')
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == u'%')
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return u'"' + quoted + u'"';
}

} // namespace

QString AutostartFileName(const QString &entryName)
{
    return configHome() + QStringLiteral("/autostart/") + entryName + QStringLiteral(".desktop");
}

bool RegisterAutostart(const QString &programPath)
{
    if (!QFileInfo(programPath).isAbsolute())
        return false;
    for (QChar c : programPath) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    const QString file = AutostartFileName();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quorvane Client\n"
                                         "Comment=Fax client\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execArgument(programPath));
    // Every start registers again: an entry that is already as it should be is left untouched.
    if (QFile current(file); current.open(QIODevice::ReadOnly) && current.readAll() == entry.toUtf8())
        return true;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(entry.toUtf8());
    return out.commit();
}

void UnregisterAutostart()
{
    for (const char *name : {"QuorvaneClient", "Brimo"}) {
        const QString file = AutostartFileName(QString::fromLatin1(name));
        if (QFileInfo::exists(file))
            QFile::remove(file);
    }
}
