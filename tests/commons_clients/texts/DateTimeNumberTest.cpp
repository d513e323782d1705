/*
 * Checks that a date-time becomes a day count from 30 December 1899 plus the time as a fraction of
 * a day, and converts back exactly. It also checks that the number prints with nine decimals and
 * parses only with a dot.
 */
#include "commons_clients/texts/DateTimeNumber.h"

#include <gtest/gtest.h>

TEST(DateTimeNumber, RoundTripsAndFormatsWithNineDecimals)
{
    // 23:59:59 is 86399/86400 of a day, which rounds to 0.999988426.
    const struct
    {
        QDateTime time;
        const char *text;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), "0.000000000"},
        {QDateTime(QDate(2024, 1, 1), QTime(0, 0)), "45292.000000000"},
        {QDateTime(QDate(2024, 1, 1), QTime(12, 0)), "45292.500000000"},
        {QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59)), "45292.999988426"},
    };
    for (const auto &c : cases) {
        const double n = DateTimeToNumber(c.time);
        EXPECT_EQ(FormatDateTimeNumber(n).toStdString(), c.text);
        EXPECT_EQ(NumberToDateTime(n), c.time) << c.text;
    }
    double v = 0;
    EXPECT_TRUE(ParseDateTimeNumber(" 45292.75 ", v));
    EXPECT_EQ(NumberToDateTime(v), QDateTime(QDate(2024, 1, 1), QTime(18, 0)));
    EXPECT_FALSE(ParseDateTimeNumber("45292,75", v));
    EXPECT_FALSE(ParseDateTimeNumber("", v));
    // A number far beyond any date gives an invalid date-time.
    EXPECT_FALSE(NumberToDateTime(1e300).isValid());
}
