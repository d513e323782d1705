/*
 * Checks that FormatText fills a printf-like format from a QVariantList under a fixed English
 * locale. The first table covers ordinary placeholders, widths, precisions, argument indexes and
 * star widths. The second covers formats and argument lists that do not match. Each row pairs a
 * format, its arguments and the exact expected text, and SCOPED_TRACE names the format of a
 * failing row.
 */
#include "commons_clients/texts/TextFormat.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Numbers in these cases are written the English way.
class TextFormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default locale is saved before it is replaced so that TearDown can restore it for
        // other tests in the process. Under this locale %n groups thousands with a comma, so
        // 1234.5 gives "1,234.50".
        saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(saved); }
    QLocale saved;
};

TEST_F(TextFormatTest, Placeholders)
{
    struct Case
    {
        const char *format;
        QVariantList args;
        const char *expected;
    };
    // Worked rows: 1234567/1024 is about 1205.6, which %8.0n rounds to "1,206" and pads to eight
    // characters. In "%1:s %0:s %s", the indexes pick "b" and then "a", and the plain %s goes on
    // after the last index used (0+1), so it picks "b" again. %u of -1 wraps to 4294967295.
    const Case cases[] = {
        {"%s: %s (%s %s).", {"EOleError", "boom", "in", "TX.Send"}, "EOleError: boom (in TX.Send)."},
        {"%d characters too long", {42}, "42 characters too long"},
        {"%8.0n KB", {1234567.0 / 1024}, "   1,206 KB"},
        {"%8.0n Byte", {512}, "     512 Byte"},
        {"%n", {1234.5}, "1,234.50"},
        {"%.2f", {3.14159}, "3.14"},
        {"%f", {2}, "2.00"},
        {"%x/%.4x", {255, 10}, "FF/000A"},
        {"%5d|%-5d|%.3d", {7, 7, -7}, "    7|7    |-007"},
        {"%.3s", {"abcdef"}, "abc"},
        {"%1:s %0:s %s", {"a", "b", "c"}, "b a b"},
        {"%*d", {4, 9}, "   9"},
        {"100%% done", {}, "100% done"},
        {"%u", {-1}, "4294967295"},
        {"%e", {12345.678}, "1.23456780000000E+004"},
        {"%g", {0.5}, "0.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatText(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected));
    }
}

TEST_F(TextFormatTest, TextsFromOutsideNeverBreakFormatting)
{
    struct Case
    {
        const char *format;
        QVariantList args;
        const char *expected;
    };
    const Case cases[] = {
        {"%s and %s and %d", {"one"}, "one and  and "}, // too few arguments
        {"only %s", {"a", "b", "c"}, "only a"},         // too many
        {"no placeholders", {"x"}, "no placeholders"},
        {"%d items", {"many"}, "many items"},       // wrong kind: written as text
        {"%z %", {"a"}, "%z %"},                    // malformed stays
        {"%n %n %n %n %n %n %n %n", {}, "       "}, // printf would read the stack here
        {"%99:s|%-:s", {"a"}, "|%-:s"},
        {"%100000000d", {1}, ""}, // absurd widths are capped
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        const QString result = FormatText(QString::fromUtf8(c.format), c.args);
        // The capped-width row is compared after trimming, so the test leaves open how many
        // padding blanks the cap keeps and checks only that the digit survives. Its expected text
        // in the table is not used.
        if (QByteArray(c.format) == "%100000000d")
            EXPECT_EQ(result.trimmed(), "1");
        else
            EXPECT_EQ(result, QString::fromUtf8(c.expected));
    }
}

} // namespace
