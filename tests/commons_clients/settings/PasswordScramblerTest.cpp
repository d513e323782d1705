/*
 * Checks ScramblePassword in both directions against fixed vectors and for all 256 Latin-1
 * characters. It also checks its limit: IsScramblableText refuses text above Latin-1, and such
 * text does not survive a round trip.
 */
#include "commons_clients/settings/PasswordScrambler.h"

#include <gtest/gtest.h>

TEST(PasswordScrambler, MatchesFixedVectorsAndRestores)
{
    const struct
    {
        QString plain;
        QString scrambled;
    } cases[] = {
        {"", ""},
        {"abc", "2a1354"},
        {"abcdef", "2a13543e152d"}, // the key starts again after five characters
        {"K", "00"},
        {QString(QChar(0xE4)), "af"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ScramblePassword(c.plain, false), c.scrambled) << c.plain.toStdString();
        EXPECT_EQ(ScramblePassword(c.scrambled, true), c.plain) << c.plain.toStdString();
    }
    // A pair that is not hex, "zz", restores to 'K' as "00" does, and the second pair is combined
    // with 'q' by XOR.
    EXPECT_EQ(ScramblePassword("zz2a", true), QString(QChar(u'K')) + QChar(0x2a ^ u'q'));
}

TEST(PasswordScrambler, EveryLatin1CharacterSurvivesTheRoundTrip)
{
    QString all;
    for (int c = 0; c <= 0xFF; ++c)
        all += QChar(char16_t(c));
    const QString scrambled = ScramblePassword(all, false);
    // Each character becomes two hex digits, so the output is twice as long as the input.
    EXPECT_EQ(scrambled.size(), 2 * all.size());
    EXPECT_EQ(ScramblePassword(scrambled, true), all);
    EXPECT_TRUE(IsScramblableText(all));
}

TEST(PasswordScrambler, CharactersAboveLatin1AreNotScramblable)
{
    const QString text = QStringLiteral("pa\u20ACss");
    EXPECT_FALSE(IsScramblableText(text));
    EXPECT_NE(ScramblePassword(ScramblePassword(text, false), true), text);
}
