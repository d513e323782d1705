/*
 * Checks the TSendSchedule helpers for the send time: the time left before a scheduled send, the
 * text of a held order and of the time edit, and how a stored order is read back into an option
 * and a time.
 */
#include "client/compose/SendSchedule.h"

#include <gtest/gtest.h>

// Time left is cut to whole days, hours and minutes. Two days, three hours, four minutes and 59
// seconds gives 2, 3 and 4, and 59 seconds gives zeros while not yet due. A target at or before
// now is due, with zeros.
TEST(SendSchedule, RemainingTimeInWholeUnits)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 30, 15));
    const struct
    {
        QDateTime t;
        bool due;
        qint64 d, h, m;
    } cases[] = {
        {now.addDays(1), false, 1, 0, 0},    {now.addSecs(2 * 86400 + 3 * 3600 + 4 * 60 + 59), false, 2, 3, 4},
        {now.addSecs(59), false, 0, 0, 0},   {now, true, 0, 0, 0},
        {now.addSecs(-3600), true, 0, 0, 0},
    };
    for (const auto &c : cases) {
        const TSendSchedule::Remaining r = TSendSchedule::RemainingTime(now, c.t);
        EXPECT_EQ(r.due, c.due);
        EXPECT_EQ(r.days, c.d);
        EXPECT_EQ(r.hours, c.h);
        EXPECT_EQ(r.minutes, c.m);
    }
}

TEST(SendSchedule, OrderTimesAndTimeEdit)
{
    EXPECT_EQ(TSendSchedule::FormatOrderTime(TSendSchedule::HeldTime()), "01.01.2050 12:00");
    // Any text that is not a two-digit hour up to 23 followed by a two-digit minute up to 59
    // becomes 00:00, so 9:15 is refused as well.
    EXPECT_EQ(TSendSchedule::NormaliseTimeText("25:00"), "00:00");
    EXPECT_EQ(TSendSchedule::NormaliseTimeText("12:60"), "00:00");
    EXPECT_EQ(TSendSchedule::NormaliseTimeText("9:15"), "00:00");
    EXPECT_EQ(TSendSchedule::NormaliseTimeText("23:59"), "23:59");
}

// An order that is not delayed opens as SendNow one day after now. A delayed order keeps its time
// when that is the held time or still ahead. Otherwise, whether past or unreadable, it stays
// delayed but moves to one day after now.
TEST(SendSchedule, StoredOrdersReopenWithTheirOption)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 30));
    const struct
    {
        bool delayed;
        const char *text;
        TSendSchedule::Option option;
        QDateTime time;
    } cases[] = {
        {false, "20.12.2026 08:00", TSendSchedule::SendNow, now.addDays(1)},
        {true, "20.12.2026 08:00", TSendSchedule::SendDelayed, QDateTime(QDate(2026, 12, 20), QTime(8, 0))},
        {true, "01.01.2050 12:00", TSendSchedule::SendHeld, TSendSchedule::HeldTime()},
        {true, "13.12.2026 08:00", TSendSchedule::SendDelayed, now.addDays(1)}, // passed
        {true, "tomorrow", TSendSchedule::SendDelayed, now.addDays(1)},
    };
    for (const auto &c : cases) {
        const TSendSchedule::Stored s = TSendSchedule::StoredSchedule(c.delayed, c.text, now);
        EXPECT_EQ(s.option, c.option) << c.text;
        EXPECT_EQ(s.time, c.time) << c.text;
    }
}
