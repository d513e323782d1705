#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// The scan engine's text log, "ScanEngineLog.txt" in the error folder, shared by every thread.
// Lines: "dd.mm.yyyy hh:nn:ss:zzz  [TAG]  text" with CR LF; a day header before the first line of
// a day or of a new file; a file last written in an earlier month is first moved aside to
// "yyyy-mm-ScanEngineLog.txt" (appended to when that month's file already exists).

enum TScanEngineLogLevel { sllFull = 0, sllDebug = 1, sllInfo = 2, sllError = 3, sllPlain = 4 };

// Closes the log and sets where it goes and the lowest level written.
void InitScanEngineLog(const QString &folder, int minimumLevel);
// Writes one line when `level` is at least the minimum; a log that cannot be opened loses the line.
void WriteScanEngineLog(const QString &text, int level);
// A file name as it goes into a line: control characters escaped, one line whatever the name.
QString ScanEngineLogName(const QString &file);
// The log file's path, empty before InitScanEngineLog.
QString ScanEngineLogFile();
// The clock of the log lines (tests set a fixed day; null restores the real clock).
void SetScanEngineLogClock(std::function<QDateTime()> clock);
