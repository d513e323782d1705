#pragma once

#include <QDateTime>
#include <QString>

// The feed's date-time text: "yyyy-mm-ddThh:nn:ss.zzzZ". Reading takes the date from fixed
// places and, in a longer text, the time; milliseconds and any zone suffix are dropped.
namespace FeedDateTime {

QString FormatFeedDateTime(const QDateTime &value);
// Throws EGDataException when a place holds no digit or the date is impossible.
QDateTime ParseFeedDateTime(const QString &text);

} // namespace FeedDateTime
