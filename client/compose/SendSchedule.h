#pragma once

#include <QDateTime>
#include <QString>

// The send options of a fax: now, delayed to a chosen time, or held.
class TSendSchedule
{
public:
    enum Option { SendNow = 0, SendDelayed = 1, SendHeld = 2 };

    struct Remaining
    {
        bool due = true; // the time is not later than now
        qint64 days = 0;
        qint64 hours = 0;
        qint64 minutes = 0;
    };

    // Whole days, then hours, then minutes from now until t.
    static Remaining RemainingTime(const QDateTime &now, const QDateTime &t);

    // Held orders are sent with this time, which the fax server reads as "on hold".
    static QDateTime HeldTime() { return QDateTime(QDate(2050, 1, 1), QTime(12, 0)); }

    // Order times always use ":" whatever the locale, so the fax server can read them.
    static QString FormatOrderTime(const QDateTime &t) { return t.toString(QStringLiteral("dd.MM.yyyy hh:mm")); }

    // The send option and time of a stored order. A delayed order's time is read as
    // "dd.MM.yyyy hh:mm"; one that does not read or has passed becomes now plus one day; a time in
    // the year of HeldTime() means held.
    struct Stored
    {
        Option option = SendNow;
        QDateTime time;
    };
    static Stored StoredSchedule(bool delayed, const QString &delayedDeliveryTime, const QDateTime &now);

    // The time edit accepts "hh:mm"; anything else becomes "00:00".
    static QString NormaliseTimeText(const QString &text);
};
