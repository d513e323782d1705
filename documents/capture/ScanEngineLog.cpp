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
    const QString name = QStringLiteral("ScanEngineLog.txt");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        writer().SetFileName(QDir(folder).filePath(name));
    else
        writer().SetFileName(name);
    writer().SetMinimumLevel(minimumLevel);
}

QString ScanEngineLogFile() { return writer().FileName(); }

void WriteScanEngineLog(const QString &text, int level) { writer().Write(text, level); }
