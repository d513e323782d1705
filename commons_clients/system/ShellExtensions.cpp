#include "commons_clients/system/ShellExtensions.h"

#include "commons_clients/system/DesktopEntry.h"
#include "platform/system/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr int kDatabaseTimeoutMs = 10000;
const QString kContextMenuMessage = QStringLiteral("WM_QUORVANE_CONTEXT_ADD_ATACH");

QString applicationsFolder() { return DesktopEntry::DataHome() + QStringLiteral("/applications"); }

// The command of both entries: the sender with the message and one file.
QString execLine(const QString &senderProgram)
{
    return QStringLiteral("%1 message %2 --data %f")
        .arg(DesktopEntry::ExecArgument(senderProgram), kContextMenuMessage);
}

QString mimeTypeList(const QStringList &mimeTypes)
{
    QString list;
    for (const QString &type : mimeTypes)
        list += type + u';';
    return list;
}

// Tells the desktop's "Open with" lists about a changed entry; they also notice it later alone.
void updateDatabase()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (!tool.isEmpty())
        TProcessRunner::Run(tool, {applicationsFolder()}, kDatabaseTimeoutMs);
}

bool setEntry(bool on, const QString &file, const QString &text)
{
    bool done = true;
    if (on)
        done = DesktopEntry::Write(file, text);
    else if (QFileInfo::exists(file))
        done = QFile::remove(file);
    updateDatabase();
    return done;
}

} // namespace

namespace ShellExtensions {

QString SendAsFaxEntryFileName() { return applicationsFolder() + QStringLiteral("/quorvane-send-as-fax.desktop"); }

QString OpenWithEntryFileName() { return applicationsFolder() + QStringLiteral("/quorvane-client-open-with.desktop"); }

QString SendAsFaxEntry(const QString &senderProgram, const QStringList &mimeTypes)
{
    const QString exec = execLine(senderProgram);
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Send as fax\n"
                          "Name[de]=Als Fax senden\n"
                          "Comment=Hands the document to Quorvane Client\n"
                          "Icon=quorvane-client\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=%2\n"
                          "Actions=SendAsFax;\n"
                          "\n"
                          "[Desktop Action SendAsFax]\n"
                          "Name=Send as fax\n"
                          "Name[de]=Als Fax senden\n"
                          "Exec=%1\n")
        .arg(exec, mimeTypeList(mimeTypes));
}

QString OpenWithEntry(const QString &senderProgram, const QStringList &mimeTypes)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quorvane Client\n"
                          "Comment=Hands the document to Quorvane Client as a fax\n"
                          "Icon=quorvane-client\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=%2\n")
        .arg(execLine(senderProgram), mimeTypeList(mimeTypes));
}

bool SetSendAsFax(bool on, const QString &senderProgram, const QStringList &mimeTypes)
{
    if (on && !DesktopEntry::IsStorablePath(senderProgram))
        return false;
    return setEntry(on, SendAsFaxEntryFileName(), SendAsFaxEntry(senderProgram, mimeTypes));
}

bool SetOpenWith(bool on, const QString &senderProgram, const QStringList &mimeTypes)
{
    if (on && !DesktopEntry::IsStorablePath(senderProgram))
        return false;
    return setEntry(on, OpenWithEntryFileName(), OpenWithEntry(senderProgram, mimeTypes));
}

} // namespace ShellExtensions
