/*
 * Builds the extension's single log writer lazily on a per-user file below LOCALAPPDATA, and
 * formats each line as tab-separated class, operation and message.
 */
#include "addins/groupwise/ExtensionLog.h"

#include "platform/system/UserFolders.h"

#include <QDir>

namespace ExtensionLog {

QString DefaultFileName()
{
    const QString data = UserFolders::EnvironmentMacroValue(QStringLiteral("LOCALAPPDATA"));
    // Without the variable, or when either private folder cannot be made, the writer gets an empty
    // file name.
    if (data.isEmpty())
        return QString();
    // The program's data folder is private, its log folder too.
    const QString folder = data + QStringLiteral("/quorvane/log");
    if (!UserFolders::EnsurePrivateFolderWithParents(data + QStringLiteral("/quorvane")) ||
        !UserFolders::EnsurePrivateFolder(folder))
        return QString();
    return folder + QStringLiteral("/c3po.log");
}

TLogWriter &Writer()
{
    // Created once on first call and never deleted.
    static TLogWriter *writer = [] {
        auto *log = new TLogWriter;
        log->SetFileName(DefaultFileName());
        log->SetMinimumLevel(kLoadMinimumLevel);
        return log;
    }();
    return *writer;
}

void RaiseForCommandFactory() { Writer().SetMinimumLevel(kFactoryMinimumLevel); }

void Line(const QString &className, const QString &operation, const QString &message)
{
    Writer().Write(QStringLiteral("%1\t%2\t%3").arg(className, operation, message), kLineLevel);
}

} // namespace ExtensionLog

void WriteLog(const QString &text, int level) { ExtensionLog::Writer().Write(text, level); }
