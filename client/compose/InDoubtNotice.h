#pragma once

#include <QDateTime>
#include <QString>

// What a person reads about a fax that may have gone out before the program ended: a warning in
// the program's language that says how to find out and which button sends again or discards.
namespace InDoubtNotice {

inline constexpr int kWarningCaption = 90900;
inline constexpr int kMayHaveBeenSent = 90901; // holds the moment
inline constexpr int kHowToCheck = 90902;
inline constexpr int kWhichButton = 90903; // holds the send and the discard button's words
// The scan log line of a file whose fax may have gone: the moment, then the file.
inline constexpr int kScanFileLogLine = 90905;
// The words of the buttons the notice names.
inline constexpr int kSendButton = 21;
inline constexpr int kDiscardButton = 90662;

// The moment in the program's language, not in the system's.
QString Moment(const QDateTime &since);
QString Caption();
QString Text(const QDateTime &since);
// The scan log line of a scan file whose fax may have gone.
QString ScanLogLine(const QDateTime &since, const QString &fileName);

} // namespace InDoubtNotice
