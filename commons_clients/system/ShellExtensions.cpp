#include "commons_clients/system/ShellExtensions.h"

#include "commons_clients/system/DesktopEntry.h"
#include "commons_clients/system/MimeAppsList.h"
#include "platform/system/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr int kToolTimeoutMs = 10000;
const QString kContextMenuMessage = QStringLiteral("WM_QUORVANE_CONTEXT_ADD_ATACH");
const QString kOpenWithId = QStringLiteral("quorvane-client-fax.desktop");
// Written by earlier versions into the applications folder with the types they took.
const char *const kEarlierIds[] = {"quorvane-send-as-fax.desktop", "quorvane-client-open-with.desktop"};

QString applicationsFolder() { return DesktopEntry::DataHome() + QStringLiteral("/applications"); }

QString capsActionFile()
{
    return DesktopEntry::DataHome() + QStringLiteral("/file-manager/actions/quorvane-send-as-fax.desktop");
}
QString nemoActionFile()
{
    return DesktopEntry::DataHome() + QStringLiteral("/nemo/actions/quorvane-send-as-fax.nemo_action");
}
QString serviceMenuFile()
{
    return DesktopEntry::DataHome() + QStringLiteral("/kio/servicemenus/quorvane-send-as-fax.desktop");
}

// The sender with the message and one file, `fileCode` the file manager's code for it.
QString execLine(const QString &senderProgram, const QString &fileCode)
{
    return QStringLiteral("%1 message %2 --data %3")
        .arg(DesktopEntry::ExecArgument(senderProgram), kContextMenuMessage, fileCode);
}

QString typeList(const QStringList &mimeTypes)
{
    QString list;
    for (const QString &type : mimeTypes)
        list += type + u';';
    return list;
}

bool removeFile(const QString &file) { return !QFileInfo::exists(file) || QFile::remove(file); }

QString readText(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

// The answer of `gio mime TYPE`: the line "Default application for 'TYPE': ID".
QString glibDefault(const QString &gio, const QString &mimeType)
{
    QProcess query;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    query.setProcessEnvironment(environment);
    query.start(gio, {QStringLiteral("mime"), mimeType});
    if (!query.waitForFinished(kToolTimeoutMs)) {
        query.kill();
        query.waitForFinished(1000);
        return QString();
    }
    for (const QString &line : QString::fromUtf8(query.readAllStandardOutput().left(65536)).split(u'\n'))
        if (line.startsWith(QLatin1String("Default application for ")))
            return line.mid(line.lastIndexOf(QLatin1String(": ")) + 2).trimmed();
    return QString();
}

} // namespace

namespace ShellExtensions {

QStringList SendAsFaxActionFileNames() { return {capsActionFile(), nemoActionFile(), serviceMenuFile()}; }

QString OpenWithEntryFileName() { return applicationsFolder() + u'/' + kOpenWithId; }

QString MimeAppsFileName() { return DesktopEntry::ConfigHome() + QStringLiteral("/mimeapps.list"); }

QString SendAsFaxAction(const QString &file, const QString &senderProgram, const QStringList &mimeTypes)
{
    if (file == nemoActionFile())
        // Nemo has no code for one path: %F with a single selection is that one path.
        return QStringLiteral("[Nemo Action]\n"
                              "Active=true\n"
                              "Name=Send as fax\n"
                              "Name[de]=Als Fax senden\n"
                              "Comment=Hands the document to Quorvane Client\n"
                              "Comment[de]=Übergibt das Dokument an Quorvane Client\n"
                              "Icon-Name=quorvane-client\n"
                              "Exec=%1\n"
                              "Selection=s\n"
                              "Mimetypes=%2\n")
            .arg(execLine(senderProgram, QStringLiteral("%F")), typeList(mimeTypes));
    if (file == serviceMenuFile())
        return QStringLiteral("[Desktop Entry]\n"
                              "Type=Service\n"
                              "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                              "MimeType=%2\n"
                              "Actions=SendAsFax;\n"
                              "\n"
                              "[Desktop Action SendAsFax]\n"
                              "Name=Send as fax\n"
                              "Name[de]=Als Fax senden\n"
                              "Icon=quorvane-client\n"
                              "Exec=%1\n")
            .arg(execLine(senderProgram, QStringLiteral("%f")), typeList(mimeTypes));
    // A command with only the one-file code runs once per selected file.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Action\n"
                          "Name=Send as fax\n"
                          "Name[de]=Als Fax senden\n"
                          "Tooltip=Hands the document to Quorvane Client\n"
                          "Tooltip[de]=Übergibt das Dokument an Quorvane Client\n"
                          "Icon=quorvane-client\n"
                          "Profiles=documents;\n"
                          "\n"
                          "[X-Action-Profile documents]\n"
                          "Name=Send as fax\n"
                          "MimeTypes=%2\n"
                          "Exec=%1\n")
        .arg(execLine(senderProgram, QStringLiteral("%f")), typeList(mimeTypes));
}

QString OpenWithEntry(const QString &senderProgram)
{
    // No types of its own: the "Open with" lists name it, so no lookup of a default finds it.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quorvane Client (send as fax)\n"
                          "Name[de]=Quorvane Client (als Fax senden)\n"
                          "Comment=Hands the document to Quorvane Client as a fax\n"
                          "Icon=quorvane-client\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n")
        .arg(execLine(senderProgram, QStringLiteral("%f")));
}

QString DesktopDefault(const QString &mimeType)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (!gio.isEmpty())
        return glibDefault(gio, mimeType);
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return QString();
    const TProcessResult answer =
        TProcessRunner::Run(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType}, kToolTimeoutMs);
    const QString id = QString::fromUtf8(answer.standardOutput.left(4096)).trimmed();
    return answer.ok() && id.endsWith(QLatin1String(".desktop")) && !id.contains(u'\n') ? id : QString();
}

bool SetSendAsFax(bool on, const QString &senderProgram, const QStringList &mimeTypes)
{
    if (on && !DesktopEntry::IsStorablePath(senderProgram))
        return false;
    bool done = true;
    for (const QString &file : SendAsFaxActionFileNames()) {
        if (!on) {
            done = removeFile(file) && done;
            continue;
        }
        // Nemo knows no escape for a percent sign
        if (file == nemoActionFile() && senderProgram.contains(u'%'))
            continue;
        done = DesktopEntry::Write(file, SendAsFaxAction(file, senderProgram, mimeTypes)) && done;
        // Dolphin runs service menus of the user's folders only when they are executable
        if (file == serviceMenuFile())
            done = QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner) && done;
    }
    return done;
}

bool SetOpenWith(bool on, const QString &senderProgram, const QStringList &mimeTypes,
                 const std::function<QString(const QString &)> &currentDefault)
{
    if (on && !DesktopEntry::IsStorablePath(senderProgram))
        return false;
    const QString listFile = MimeAppsFileName();
    const QString before = readText(listFile);
    QString text = MimeAppsList::WithoutId(before, kOpenWithId);
    bool done = true;
    if (on) {
        done = DesktopEntry::Write(OpenWithEntryFileName(), OpenWithEntry(senderProgram));
        const QString group = QLatin1String(MimeAppsList::kAddedAssociations);
        for (const QString &type : mimeTypes) {
            // Asked without this entry in the lists, so that the answer is the desktop's own.
            const QString opener = currentDefault ? currentDefault(type) : QString();
            if (opener.isEmpty() || opener == kOpenWithId)
                continue;
            QStringList ids = MimeAppsList::Ids(text, group, type);
            if (!ids.contains(opener))
                ids << opener;
            ids << kOpenWithId;
            text = MimeAppsList::WithIds(text, group, type, ids);
        }
    } else {
        done = removeFile(OpenWithEntryFileName());
    }
    if (text != before)
        done = DesktopEntry::Write(listFile, text) && done;
    return done;
}

void RemoveEarlierEntries()
{
    for (const char *id : kEarlierIds)
        removeFile(applicationsFolder() + u'/' + QLatin1String(id));
    // The user's lists, and the type index those versions had made, name them no more.
    const QString cache = applicationsFolder() + QStringLiteral("/mimeinfo.cache");
    for (const QString &file : {MimeAppsFileName(), cache}) {
        const QString before = readText(file);
        QString text = before;
        for (const char *id : kEarlierIds)
            text = file == cache
                       ? MimeAppsList::WithoutId(text, QLatin1String(id), {QLatin1String(MimeAppsList::kMimeCache)})
                       : MimeAppsList::WithoutId(text, QLatin1String(id));
        if (text != before)
            DesktopEntry::Write(file, text);
    }
}

} // namespace ShellExtensions
