/*
 * Table tests for the small text helpers: splitting lists, parsing date and time text, building
 * safe identifiers, filtering commas, comparing version strings, mapping cache-interval codes,
 * filtering keys and making GUID strings. Most rows pin an edge case, such as empty or blank
 * input, empty fields beside delimiters, impossible dates, characters outside Latin-1, or text
 * parts inside version strings.
 */
#include "commons_clients/texts/TextHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(TextHelpers, SplitFromRight)
{
    struct Case
    {
        QString delimiters, text;
        QStringList expected;
    };
    // SplitFromRight trims each field and keeps empty fields before, between or after delimiters,
    // but blank text gives no fields at all. Every character of the delimiter string splits, as
    // the ",;" row shows.
    const Case cases[] = {
        {";", "", {}},
        {";", "   ", {}},
        {";", " /a/x.doc ; /b/y.pdf ", {"/a/x.doc", "/b/y.pdf"}},
        {";", "a;;b", {"a", "", "b"}},
        {";", "a;", {"a", ""}},
        {";", ";a", {"", "a"}},
        {";", " ; a ; ", {"", "a", ""}},
        {";", ";", {"", ""}},
        {",;", "a,b;c", {"a", "b", "c"}},
        {";", "single", {"single"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SplitFromRight(c.delimiters, c.text), c.expected);
    }
}

TEST(TextHelpers, SplitSemicolonList)
{
    // Unlike SplitFromRight, a trailing empty field is dropped while a leading one stays, so ";_;"
    // gives "" and "_".
    EXPECT_EQ(SplitSemicolonList(";_;"), QStringList({"", "_"}));
    EXPECT_EQ(SplitSemicolonList("Contacts;Company;"), QStringList({"Contacts", "Company"}));
    EXPECT_EQ(SplitSemicolonList("Contacts;Company"), QStringList({"Contacts", "Company"}));
    EXPECT_EQ(SplitSemicolonList(""), QStringList());
}

TEST(TextHelpers, ParseDateTimeText)
{
    struct Case
    {
        const char *text;
        int result;
        QDateTime expected;
    };
    // Accepted text is eight date digits, then optionally a semicolon and an HH:MM time, with
    // blanks allowed around the parts. A date alone yields midnight, and a signed or non-digit
    // date is refused.
    const Case cases[] = {
        {"20301231;18:30", 1, QDateTime(QDate(2030, 12, 31), QTime(18, 30))},
        {" 20301231 ; 18:30 ", 1, QDateTime(QDate(2030, 12, 31), QTime(18, 30))},
        {"20240229", 1, QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"2030123;18:30", -1, {}}, // seven date characters
        {"20301231;8:30", -1, {}}, // four time characters
        {"2030-12-31 18:30", -1, {}},
        {"20230229;10:00", -1, {}}, // no such day
        {"20301331;10:00", -1, {}},
        {"00001231;10:00", -1, {}},
        {"20301231;24:00", -1, {}}, // hour 24 or more
        {"20301231;99:00", -1, {}},
        {"20301231;10:60", -1, {}},
        {"2030123a;10:00", -1, {}},
        {"+0301231;10:00", -1, {}},
        {"", -1, {}},
        {"20301231;", -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The value starts at a known time so that each failing row can prove the value was left
        // untouched.
        const QDateTime before(QDate(2000, 1, 1), QTime(1, 2));
        QDateTime value = before;
        EXPECT_EQ(ParseDateTimeText(QString::fromUtf8(c.text), value), c.result);
        EXPECT_EQ(value, c.result == 1 ? c.expected : before);
        if (c.result == 1) {
            EXPECT_EQ(value.time().second(), 0);
        }
    }
}

TEST(TextHelpers, SafeIdentifiers)
{
    struct Case
    {
        QString text, expected;
    };
    const Case cases[] = {
        {"My Contacts (2)", "My_Contacts_2"},
        {"  a.b@c;d e  ", "abcd_e"},
        {QString::fromUtf8("Ч"), ""},        // U+0427 would cut to an apostrophe
        {QString::fromUtf8("Ȣx"), "x"},      // U+0222 would cut to a double quote
        {QString(QChar(0x0100)) + "x", "x"}, // U+0100 would cut to NUL
        {QString::fromUtf8("Büro"), QString::fromUtf8("Büro")},
        {QString("a\tb\x7f"
                 "c"),
         "abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString id = ToSafeIdentifier(c.text);
        EXPECT_EQ(id, c.expected);
        // Beyond the exact expected text, every character kept must fit in one byte and be neither
        // a quote, an apostrophe nor a control character.
        for (QChar ch : id) {
            EXPECT_LE(ch.unicode(), 0xFF);
            EXPECT_FALSE(ch == u'\'' || ch == u'"' || ch.unicode() < 0x20);
        }
    }
    // RemoveIdentifierChars strips only punctuation: unlike ToSafeIdentifier, it keeps non-Latin-1
    // letters and spaces.
    EXPECT_EQ(RemoveIdentifierChars(QString::fromUtf8("Ч!\"#$%&'()*,./:;@[]^|x y")), QString::fromUtf8("Чx y"));
}

TEST(TextHelpers, SmallTextFilters)
{
    // The last comma of "a, b, " goes while its following blank stays, and text that is only ","
    // is returned unchanged.
    EXPECT_EQ(RemoveTrailingComma("a, b, "), "a, b ");
    EXPECT_EQ(RemoveTrailingComma("a, b"), "a, b");
    EXPECT_EQ(RemoveTrailingComma(","), ",");
    EXPECT_EQ(RemoveCommasAndSemicolons(" a,b;c "), "abc");
    EXPECT_EQ(VariantToString(QVariant("x")), "x");
    // VariantToString returns text only for a string variant; an int or a null variant gives an
    // empty string.
    EXPECT_EQ(VariantToString(QVariant(5)), QString());
    EXPECT_EQ(VariantToString(QVariant()), QString());
}

TEST(TextHelpers, CompareVersionStrings)
{
    struct Case
    {
        const char *a, *b;
        int expected;
    };
    // Parts compare as numbers, so 26 beats 3 and 10 beats 2. A missing part counts as 0, so "6.1"
    // equals "6.1.0". A non-numeric part also counts as 0, so "6.x" equals "6.0". Surrounding
    // blanks are ignored.
    const Case cases[] = {
        {"6.1.26.0", "6.1.3.0", 1}, {"6.1.3.0", "6.1.26.0", -1}, {"6.1", "6.1.0", 0}, {"6.1", "6.1", 0},
        {" 6.2 ", "6.10", -1},      {"6.x", "6.0", 0},           {"6.x", "6.1", -1},  {"", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(CompareVersionStrings(c.a, c.b), c.expected);
    }
}

TEST(TextHelpers, CacheIntervalsAndKeyFilters)
{
    // Codes 0 to 7 give (code+1) times 15 minutes, so code 3 is 4 × 900000 = 3600000 ms. Code 8 is
    // one minute. Code 9 and out-of-range codes such as -1 give two hours.
    const std::pair<int, qint64> intervals[] = {{0, 900000},  {1, 1800000}, {2, 2700000}, {3, 3600000},
                                                {4, 4500000}, {5, 5400000}, {6, 6300000}, {7, 7200000},
                                                {8, 60000},   {9, 7200000}, {-1, 7200000}};
    for (const auto &[code, ms] : intervals)
        EXPECT_EQ(CacheIntervalToMs(code), ms) << code;

    EXPECT_TRUE(IsDigitChar(u'0'));
    EXPECT_FALSE(IsDigitChar(QChar(0x0663))); // an Arabic-Indic digit is not a key of these fields
    EXPECT_TRUE(IsBackspaceOrDot(QChar(8)));
    EXPECT_TRUE(IsBackspaceOrDot(u'.'));
    EXPECT_FALSE(IsBackspaceOrDot(u','));
    for (int c : {3, 22, 24})
        EXPECT_TRUE(IsClipboardControlChar(QChar(c)));
    EXPECT_FALSE(IsClipboardControlChar(QChar(1)));
    for (QChar c : QStringLiteral("\"*./<>?|"))
        EXPECT_TRUE(IsInvalidNameChar(c));
    EXPECT_FALSE(IsInvalidNameChar(u'a'));
    EXPECT_FALSE(IsInvalidNameChar(u' '));

    const QString guid = CreateGuidString();
    // 38 characters are 32 hex digits, four hyphens and two braces. The string is upper case, and
    // two calls must differ.
    EXPECT_EQ(guid.size(), 38);
    EXPECT_TRUE(guid.startsWith(u'{') && guid.endsWith(u'}'));
    EXPECT_EQ(guid, guid.toUpper());
    EXPECT_NE(guid, CreateGuidString());
}

} // namespace
