#include "commons_clients/system/ShellExtensions.h"

#include "commons_clients/system/DesktopEntry.h"
#include "commons_clients/system/MimeAppsList.h"
#include "platform/system/UserFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A larger record is none of ours.
constexpr qint64 kSizeLimit = 4 * 1024 * 1024;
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

// What the user's list held before the client was added to it, so that taking the client out
// again gives back that very text.
QString recordFileName() { return DesktopEntry::DataHome() + QStringLiteral("/quorvane/open-with-lists.json"); }

struct ListsRecord
{
    bool valid = false;
    bool existed = false;
    QString before;
    QString after;
};

ListsRecord readRecord()
{
    QFile in(recordFileName());
    if (!in.open(QIODevice::ReadOnly) || in.size() > kSizeLimit)
        return {};
    const QJsonObject object = QJsonDocument::fromJson(in.readAll()).object();
    if (!object.value(QLatin1String("before")).isString() || !object.value(QLatin1String("after")).isString())
        return {};
    return {true, object.value(QLatin1String("existed")).toBool(), object.value(QLatin1String("before")).toString(),
            object.value(QLatin1String("after")).toString()};
}

bool writeRecord(const ListsRecord &record)
{
    const QJsonObject object{{QLatin1String("existed"), record.existed},
                             {QLatin1String("before"), record.before},
                             {QLatin1String("after"), record.after}};
    // It holds the user's own lists: kept in the program's private data folder.
    if (!UserFolders::EnsurePrivateFolderWithParents(QFileInfo(recordFileName()).absolutePath()))
        return false;
    return DesktopEntry::Write(recordFileName(), QString::fromUtf8(QJsonDocument(object).toJson()));
}

QStringList searchPath(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return (value.isEmpty() ? fallback : value).split(u':', Qt::SkipEmptyParts);
}

QStringList applicationFolders()
{
    QStringList folders{applicationsFolder()};
    for (const QString &dir : searchPath("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        folders << dir + QStringLiteral("/applications");
    return folders;
}

// The id "a-b.desktop" also names the file a/b.desktop of an applications folder.
bool isInstalled(const QString &id)
{
    QStringList names{id};
    for (qsizetype dash = id.indexOf(u'-'); dash > 0; dash = id.indexOf(u'-', dash + 1))
        names << QString(id).replace(dash, 1, u'/');
    for (const QString &folder : applicationFolders())
        for (const QString &name : names)
            if (QFileInfo(folder + u'/' + name).isFile())
                return true;
    return false;
}

// Whether a default list the desktop reads names an installed program for the type itself
// (`userList` standing for the user's own list).
bool hasInstalledDefault(const QString &mimeType, const QString &userList)
{
    QStringList prefixes;
    for (const QString &desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        prefixes << desktop.toLower() + u'-';
    prefixes << QString();
    QStringList folders{DesktopEntry::ConfigHome()};
    folders << searchPath("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")) << applicationFolders();
    QStringList texts{userList};
    for (const QString &folder : folders)
        for (const QString &prefix : prefixes)
            if (const QString file = folder + u'/' + prefix + QStringLiteral("mimeapps.list");
                file != ShellExtensions::MimeAppsFileName())
                texts << readText(file);
    for (const QString &text : texts)
        for (const QString &id : MimeAppsList::Ids(text, QLatin1String(MimeAppsList::kDefaultApplications), mimeType))
            if (id != kOpenWithId && isInstalled(id))
                return true;
    return false;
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

bool SetOpenWith(bool on, const QString &senderProgram, const QStringList &mimeTypes)
{
    if (on && !DesktopEntry::IsStorablePath(senderProgram))
        return false;
    const QString listFile = MimeAppsFileName();
    const bool existed = QFileInfo::exists(listFile);
    const QString current = readText(listFile);
    const ListsRecord record = readRecord();
    // As the client left it: the list as it was before. Otherwise others have written to it
    // since, and only the client's own id comes out.
    const bool asLeft = record.valid && existed && current == record.after;
    const QString base =
        asLeft ? record.before
        : !current.contains(kOpenWithId)
            ? current
            : MimeAppsList::WithoutId(current, kOpenWithId, {QLatin1String(MimeAppsList::kAddedAssociations)});
    const bool baseExisted = asLeft ? record.existed : existed;
    QString text = base;
    bool done = true;
    if (on) {
        done = DesktopEntry::Write(OpenWithEntryFileName(), OpenWithEntry(senderProgram));
        // Only types with a default program of their own: the desktop takes a type's default from
        // the default lists before any association, so the client never becomes it, whatever is
        // installed later.
        const QString group = QLatin1String(MimeAppsList::kAddedAssociations);
        for (const QString &type : mimeTypes)
            if (hasInstalledDefault(type, base))
                text = MimeAppsList::WithIds(text, group, type, MimeAppsList::Ids(text, group, type) << kOpenWithId);
    } else {
        done = removeFile(OpenWithEntryFileName());
    }
    if (!baseExisted && text.isEmpty())
        done = removeFile(listFile) && done;
    else if (text != current || !existed)
        done = DesktopEntry::Write(listFile, text) && done;
    if (text != base)
        done = writeRecord({true, baseExisted, base, text}) && done;
    else
        done = removeFile(recordFileName()) && done;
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
