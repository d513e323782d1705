/*
 * Checks UnicodeLike against LIKE patterns in which % stands for any run of characters, _ for
 * exactly one, and a backslash makes the next character literal, with letters matched regardless
 * of case in scripts beyond ASCII. It also checks that EscapeForLike turns text into a pattern
 * that matches that text and nothing else.
 */
#include "transports/addressbooks/UnicodeLike.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(UnicodeLikeTest, MatchesLikePatternsIgnoringUnicodeCase)
{
    struct Case
    {
        const char *pattern;
        const char *text;
        bool match;
    };
    const Case cases[] = {
        {"är%", "Ärger", true},
        {"ÄR%", "ärger", true},
        {"é%", "Émile", true},
        {"ω%", "Ωmega", true},
        {"a_c", "abc", true},
        {"a_c", "abbc", false},
        {"a%c", "abbbc", true},
        {"a%c%e", "axxcyye", true},
        {"a%c%e", "axxcyy", false},
        {"%", "", true},
        {"", "", true},
        {"", "a", false},
        {"abc", "ab", false},
        {"a\\%b", "a%b", true},
        {"a\\%b", "axb", false},
        {"a\\_b", "axb", false},
        {"a\\\\b%", "a\\bc", true},
        {"o'brien%", "O'Brien", true},
    };
    // The table carries no index, so each failure prints its own pattern and text.
    for (const Case &c : cases)
        EXPECT_EQ(UnicodeLike::Matches(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)), c.match)
            << c.pattern << " / " << c.text;
}

TEST(UnicodeLikeTest, EscapedTextMatchesOnlyItself)
{
    const QStringList texts{"a_b%", "100%", "x\\y", "plain", "__"};
    for (const QString &text : texts) {
        const QString pattern = UnicodeLike::EscapeForLike(text);
        EXPECT_TRUE(UnicodeLike::Matches(pattern, text)) << text.toStdString();
        // A bare % appended to an escaped pattern must still work as a wildcard, so escaping may
        // only touch the text's own characters.
        EXPECT_TRUE(UnicodeLike::Matches(pattern + u'%', text + "tail")) << text.toStdString();
        QString other = text;
        other[0] = u'Q';
        EXPECT_FALSE(UnicodeLike::Matches(pattern, other)) << text.toStdString();
    }
    // In C source each doubled backslash is one character, so the escaped _ here stands only for
    // itself, and x cannot take its place.
    EXPECT_FALSE(UnicodeLike::Matches(UnicodeLike::EscapeForLike("a_b"), "axb"));
}

} // namespace
