/*
 * Converts between QDateTime and the feed's date-time text. Formatting writes milliseconds and a
 * literal Z. Parsing reads digits from fixed places through digitsAt and builds a UTC date-time.
 * It throws EGDataException when a place holds no ASCII digit or when the date or time is
 * impossible.
 */
#include "transports/gmail/feed/FeedDateTime.h"

#include "transports/gmail/feed/GDataException.h"

namespace FeedDateTime {

QString FormatFeedDateTime(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

namespace {

// The number at 1-based place `from`, `length` digits long.
int digitsAt(const QString &text, int from, int length)
{
    int value = 0;
    for (int i = from - 1; i < from - 1 + length; ++i) {
        // isDigit also accepts non-ASCII digits, so the > '9' test keeps only 0-9. A text too
        // short to reach the place also throws.
        if (i >= text.size() || !text.at(i).isDigit() || text.at(i).unicode() > '9')
            throw EGDataException(QStringLiteral("'%1' is not a valid date and time").arg(text));
        value = value * 10 + (text.at(i).unicode() - '0');
    }
    return value;
}

} // namespace

QDateTime ParseFeedDateTime(const QString &text)
{
    // Separators are never checked, so places 5 and 8 may hold any character.
    const QDate date(digitsAt(text, 1, 4), digitsAt(text, 6, 2), digitsAt(text, 9, 2));
    QTime time(0, 0);
    // A text of exactly ten characters is read as a bare date at midnight.
    if (text.size() > 10)
        time = QTime(digitsAt(text, 12, 2), digitsAt(text, 15, 2), digitsAt(text, 18, 2));
    // Digits alone can still give month 13 or hour 25, which these checks reject.
    if (!date.isValid() || !time.isValid())
        throw EGDataException(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return QDateTime(date, time, Qt::UTC);
}

} // namespace FeedDateTime
