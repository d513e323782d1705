#include "commons_clients/texts/DateTimeNumber.h"

#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;
} // namespace

double DateTimeToNumber(const QDateTime &value)
{
    const qint64 days = kEpoch.daysTo(value.date());
    const double fraction = double(value.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // Before the epoch the fraction still counts forwards from midnight, as in the stored form.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime NumberToDateTime(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return {};
    const double whole = std::trunc(value);
    qint64 ms = std::llround(std::fabs(value - whole) * double(kMsPerDay));
    qint64 days = qint64(whole);
    if (ms >= kMsPerDay) { // rounding up to the next midnight
        ms -= kMsPerDay;
        days += value >= 0 ? 1 : -1;
    }
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QString FormatDateTimeNumber(double value) { return QString::number(value, 'f', 9); }

bool ParseDateTimeNumber(const QString &text, double &value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok); // QString::toDouble is locale-independent ("C")
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}
