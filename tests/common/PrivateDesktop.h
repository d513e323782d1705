#pragma once

#include "platform/system/ProcessRunner.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace qvtest {

// A desktop of the test's own on top of a sandbox: its programs are only those the test installs
// into a system applications folder of its own (with the machine's MIME database), no desktop
// session is detected, and the user's lists are the sandbox's.
class PrivateDesktop
{
public:
    explicit PrivateDesktop(Sandbox &sandbox) : m_sandbox(sandbox)
    {
        QDir().mkpath(applications());
        QFile::link(QStringLiteral("/usr/share/mime"), m_sandbox.path("share/mime"));
        m_sandbox.setEnv("XDG_DATA_DIRS", m_sandbox.path("share"));
        m_sandbox.setEnv("XDG_CONFIG_DIRS", m_sandbox.path("etc"));
        for (const char *name :
             {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
              "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "DBUS_SESSION_BUS_ADDRESS", "BROWSER"})
            m_sandbox.setEnv(name, QString());
    }

    QString applications() const { return m_sandbox.path("share/applications"); }

    // A program of the machine for the types, indexed as a package installs it.
    bool Install(const QString &id, const QString &exec, const QStringList &types)
    {
        const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nMimeType=%3;\n")
                                  .arg(id, exec, types.join(u';'));
        if (!writeFile(applications() + u'/' + id, entry.toUtf8()))
            return false;
        return TProcessRunner::Run(QStringLiteral("update-desktop-database"), {applications()}, 30000).ok();
    }

    // What the desktop opens each type with: xdg-mime's answer and GLib's, one line per type.
    static QStringList Defaults(const QStringList &types)
    {
        QStringList answers;
        for (const QString &type : types) {
            const TProcessResult xdg =
                TProcessRunner::Run(QStringLiteral("xdg-mime"), {"query", "default", type}, 30000);
            const TProcessResult gio = TProcessRunner::Run(QStringLiteral("gio"), {"mime", type}, 30000);
            QString glib;
            for (const QString &line : QString::fromUtf8(gio.standardOutput).split(u'\n'))
                if (line.startsWith(QLatin1String("Default application")))
                    glib = line.mid(line.lastIndexOf(QLatin1String(": ")) + 2);
            answers << type + QStringLiteral(": xdg-mime ") + QString::fromUtf8(xdg.standardOutput).trimmed() +
                           QStringLiteral(", gio ") + glib;
        }
        return answers;
    }

    // The programs GLib lists for the type ("Open with").
    static QString GioListing(const QString &type)
    {
        return QString::fromUtf8(TProcessRunner::Run(QStringLiteral("gio"), {"mime", type}, 30000).standardOutput);
    }

private:
    Sandbox &m_sandbox;
};

} // namespace qvtest
