#pragma once

#include <QAbstractSocket>
#include <QString>

// A connection's failure in the program's language. The system's own words ("Connection refused")
// follow the language of whatever translations happen to be installed; the common failures get
// the program's words instead, and only a failure without them keeps the system's.
namespace ConnectionFailureText {

inline constexpr int kRefused = 91121;
inline constexpr int kClosedByServer = 91122;
inline constexpr int kHostNotFound = 91123;
inline constexpr int kTimedOut = 91124;
inline constexpr int kNetwork = 91125;
inline constexpr int kNotAllowed = 91126;
inline constexpr int kNoAnswerInTime = 91127; // the whole exchange's deadline passed
inline constexpr int kStoppedAnswering = 91128;
inline constexpr int kNoReply = 91129;
inline constexpr int kReplyTooLong = 91130; // holds the limit in bytes

// The words for a socket's error; `systemWords` where the program has none of its own.
QString ForSocketError(QAbstractSocket::SocketError error, const QString &systemWords);
// A text of the numbers above, its placeholders filled.
QString Text(int number, const QVariantList &values = {});

} // namespace ConnectionFailureText
