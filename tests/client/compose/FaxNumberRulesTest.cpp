#include "client/compose/FaxNumberRules.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace FaxNumberRules;

TEST(FaxNumberRules, AcceptsAndRefusesTheDocumentedForms)
{
    const struct
    {
        const char *text;
        bool valid;
    } cases[] = {
        {"+49 (30) 123-456", true}, {"030 123 456", true}, {"123*456", true}, {"0301234", true},  {" 030-123 ", true},
        {"1 2 * 3 4", true},        {"030/123456", false}, {"12a", false},    {"", false},        {"(030)", false},
        {"030--123", true},         {"030---123", false},  {"*123", false},   {"030;040", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidFaxNumber(QString::fromLatin1(c.text)), c.valid) << c.text;
}

// The possessive patterns must accept exactly what the plain ones accept.
TEST(FaxNumberRules, PossessivePatternsMatchThePlainOnesOnAllShortTexts)
{
    const QRegularExpression plain[] = {QRegularExpression(QString::fromLatin1(kPlainPattern1)),
                                        QRegularExpression(QString::fromLatin1(kPlainPattern2))};
    const QRegularExpression fast[] = {Pattern(1), Pattern(2)};
    const QString alphabet = QStringLiteral(" 1+-()*a");
    int compared = 0;
    for (int length = 0; length <= 6; ++length) {
        std::vector<int> digits(length, 0);
        for (;;) {
            QString s;
            for (int d : digits)
                s += alphabet[d];
            for (int p = 0; p < 2; ++p)
                ASSERT_EQ(plain[p].match(s).hasMatch(), fast[p].match(s).hasMatch())
                    << "pattern " << p + 1 << " on \"" << s.toStdString() << "\"";
            ++compared;
            int i = 0;
            while (i < length && ++digits[i] == alphabet.size())
                digits[i++] = 0;
            if (i == length)
                break;
        }
    }
    EXPECT_GT(compared, 290000);
}

// Longer texts, drawn with a fixed seed and mostly digits, reach the forms with several groups.
TEST(FaxNumberRules, PossessivePatternsMatchThePlainOnesOnLongerSampledTexts)
{
    const QRegularExpression plain[] = {QRegularExpression(QString::fromLatin1(kPlainPattern1)),
                                        QRegularExpression(QString::fromLatin1(kPlainPattern2))};
    const QRegularExpression fast[] = {Pattern(1), Pattern(2)};
    const QString alphabet = QStringLiteral("111111  +-()*a");
    QRandomGenerator random(20261214);
    int accepted = 0;
    for (int n = 0; n < 100000; ++n) {
        QString s;
        const int length = 7 + random.bounded(8);
        for (int i = 0; i < length; ++i)
            s += alphabet[random.bounded(int(alphabet.size()))];
        for (int p = 0; p < 2; ++p) {
            const bool expected = plain[p].match(s).hasMatch();
            ASSERT_EQ(expected, fast[p].match(s).hasMatch())
                << "pattern " << p + 1 << " on \"" << s.toStdString() << "\"";
            accepted += expected;
        }
    }
    EXPECT_GT(accepted, 500); // the sample reaches accepted texts, not only refusals
}

TEST(FaxNumberRules, LongHostileTextIsRefused)
{
    EXPECT_FALSE(IsValidFaxNumber(QString(5000, u'1') + "a"));
    EXPECT_FALSE(IsValidFaxNumber(QString(2500, u'1').replace(u'1', QStringLiteral("1 ")) + "a"));
    EXPECT_TRUE(IsValidFaxNumber(QString(5000, u'1')));
}

TEST(FaxNumberRules, SplitsNameAndNumber)
{
    const struct
    {
        const char *text;
        bool ok;
        const char *name;
        const char *number;
    } cases[] = {
        {"Smith <030 123456>", true, "Smith ", "030 123456"},
        {"\"Smith, John\" <030 123>", true, "Smith, John", "030 123"},
        {"Lab < 12*34 >", true, "Lab ", " 12*34 "},
        {"Smith", false, "", "Smith"},
        {"Smith <030/1>", false, "", "Smith <030/1>"},
        {"030 123", false, "", "030 123"},
    };
    for (const auto &c : cases) {
        QString name, number;
        EXPECT_EQ(SplitNameAndNumber(QString::fromLatin1(c.text), name, number), c.ok) << c.text;
        EXPECT_EQ(name, QString::fromLatin1(c.name)) << c.text;
        EXPECT_EQ(number, QString::fromLatin1(c.number)) << c.text;
    }
}
