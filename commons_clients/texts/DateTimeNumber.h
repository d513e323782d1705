#pragma once

#include <QDateTime>
#include <QString>

// Date-time numbers as the fax server and the stored records carry them: days since
// 30 December 1899, the fraction being the time of day (local time).
double DateTimeToNumber(const QDateTime &value);
QDateTime NumberToDateTime(double value);

// The number as the fax server expects it in commands: "." as decimal separator, nine decimals.
QString FormatDateTimeNumber(double value);

// Parses a number written with "." as decimal separator; false when the text is not a number.
bool ParseDateTimeNumber(const QString &text, double &value);
