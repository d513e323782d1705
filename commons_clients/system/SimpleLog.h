#pragma once

#include <QString>

// The client's log calls. The client program writes no log (the scan engine keeps its own), so
// these only keep the callers' lines in place.
inline void InitLog() {}
inline void LogMethod(const QString &, const QString &, const QString &) {}
inline void LogProcedure(const QString &, const QString &, const QString &) {}
