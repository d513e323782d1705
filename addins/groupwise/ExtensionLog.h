#pragma once

#include "documents/capture/LogWriter.h"

#include <QString>

// The client extension's log: the scan engine's line writer on a file of its own, in the user's
// data folder ($XDG_DATA_HOME/quorvane/log/c3po.log), which the user can write (the program folder
// is not). Every line of the extension is written at level 1; the minimum level is 1 at load and 2
// once a command factory exists, so from then on nothing is written.
namespace ExtensionLog {

inline constexpr int kLineLevel = 1;
inline constexpr int kLoadMinimumLevel = 1;
inline constexpr int kFactoryMinimumLevel = 2;

// The writer, set up on first use with the per-user file and minimum level 1.
TLogWriter &Writer();
// The per-user log file in the private data folder; empty when there is none.
QString DefaultFileName();
// A command factory exists.
void RaiseForCommandFactory();

// "class<TAB>operation<TAB>message" at level 1.
void Line(const QString &className, const QString &operation, const QString &message);

} // namespace ExtensionLog

void WriteLog(const QString &text, int level);
