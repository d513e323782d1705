#include "documents/capture/ScanEngineLog.h"

#include "documents/capture/LogWriter.h"

#include <QDir>

namespace {

TLogWriter &writer()
{
    static TLogWriter log;
    return log;
}

} // namespace

void SetScanEngineLogClock(std::function<QDateTime()> clock) { writer().SetClock(std::move(clock)); }

void InitScanEngineLog(const QString &folder, int minimumLevel)
{
    // The log stays in its folder: when that is refused, lines are lost rather than written
    // somewhere nobody looks. The writer makes the folder when it is missing.
    const QString name = QStringLiteral("ScanEngineLog.txt");
    writer().SetFileName(folder.isEmpty() ? name : QDir(folder).filePath(name));
    writer().SetMinimumLevel(minimumLevel);
}

QString ScanEngineLogFile() { return writer().FileName(); }

void WriteScanEngineLog(const QString &text, int level) { writer().Write(text, level); }

QString ScanEngineLogName(const QString &file) { return TLogWriter::EscapeName(file); }
