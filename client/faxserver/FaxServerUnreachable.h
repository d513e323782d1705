#pragma once

#include <QString>

// What a person reads when the fax server cannot be reached: the server, why (the connection's
// words), and what to do next.
namespace FaxServerUnreachable {

inline constexpr int kCaption = 49;         // "Server communication"
inline constexpr int kNotReachable = 90920; // holds the server
inline constexpr int kNextStep = 90921;
inline constexpr int kNoAddress = 74; // no server set: check the server settings

// The lead line naming the server, the last exchange's failure below it, and the next step.
QString Text(const QString &host, int port);
// The same with the failure given.
QString Text(const QString &host, int port, const QString &why);
// The same in one line, for a log.
QString LogLine(const QString &host, int port);

} // namespace FaxServerUnreachable
