/*
 * Computes the time left until a send time, cleans the text of the time edit, and works out the
 * send option and time of a stored order from its delayed flag and time text.
 */
#include "client/compose/SendSchedule.h"

#include <QRegularExpression>

TSendSchedule::Remaining TSendSchedule::RemainingTime(const QDateTime &now, const QDateTime &t)
{
    Remaining r;
    if (t <= now)
        return r;
    r.due = false;
    const qint64 seconds = now.secsTo(t);
    // For example, 90061 seconds gives 1 day (86400), then 3661 / 3600 = 1 hour, then 61 / 60 = 1
    // minute; the leftover second is dropped.
    r.days = seconds / 86400;
    r.hours = (seconds - r.days * 86400) / 3600;
    r.minutes = (seconds - r.days * 86400 - r.hours * 3600) / 60;
    return r;
}

QString TSendSchedule::NormaliseTimeText(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{2}):([0-9]{2})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    // The pattern only checks for two digits on each side, so the range check is what rejects
    // texts such as "25:00" or "12:75".
    if (m.hasMatch() && m.captured(1).toInt() < 24 && m.captured(2).toInt() < 60)
        return text.trimmed();
    return QStringLiteral("00:00");
}

TSendSchedule::Stored TSendSchedule::StoredSchedule(bool delayed, const QString &delayedDeliveryTime,
                                                    const QDateTime &now)
{
    Stored stored;
    // An order that is not delayed keeps the default SendNow with a time of now plus one day.
    stored.time = now.addDays(1);
    if (!delayed)
        return stored;
    const QDateTime read = QDateTime::fromString(delayedDeliveryTime.trimmed(), QStringLiteral("dd.MM.yyyy hh:mm"));
    if (read.isValid() && read >= now)
        stored.time = read;
    // Any time in the held year counts as held, whether it was read from the text or is the
    // fallback of now plus one day.
    stored.option = stored.time.date().year() == HeldTime().date().year() ? SendHeld : SendDelayed;
    return stored;
}
