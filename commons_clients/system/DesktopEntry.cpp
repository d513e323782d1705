/*
 * Finds the user's XDG config and data folders, checks and quotes a program path for an Exec line,
 * and writes entry files, skipping the write when the content already matches.
 */
#include "commons_clients/system/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString home()
{
    // An unset or empty HOME falls back to Qt's home path.
    const QString value = qEnvironmentVariable("HOME");
    return value.isEmpty() ? QDir::homePath() : value;
}

} // namespace

namespace DesktopEntry {

QString ConfigHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    return xdg.isEmpty() ? home() + QStringLiteral("/.config") : xdg;
}

QString DataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    return xdg.isEmpty() ? home() + QStringLiteral("/.local/share") : xdg;
}

bool IsStorablePath(const QString &programPath)
{
    if (!QFileInfo(programPath).isAbsolute())
        return false;
    // Any C0 control character or DEL rejects the path, so "/opt/a<newline>b" fails; a relative
    // path such as "bin/app" has already failed above.
    for (QChar c : programPath)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

QString ExecArgument(const QString &programPath)
{
    QString quoted;
    for (QChar c : programPath) {
        // Each character is handled on its own: /a$b%c becomes "/a\\$b%%c", which reads back as
        // "/a\$b%c" once the file format's escapes are undone.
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

bool Write(const QString &file, const QString &text)
{
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    // An entry that is already as it should be is left untouched (the autostart entry is registered
    // at every start).
    if (QFile current(file); current.open(QIODevice::ReadOnly) && current.readAll() == text.toUtf8())
        return true;
    // QSaveFile writes to a temporary file that replaces the target only on commit, so a failed
    // write leaves the old entry in place.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(text.toUtf8());
    return out.commit();
}

} // namespace DesktopEntry
