/*
 * Tests FaxNumberRules. It checks which fax number forms IsValidFaxNumber accepts, and that the
 * possessive compiled patterns Pattern(1) and Pattern(2) accept exactly what the plain pattern
 * strings accept, exhaustively on short texts and by sampling on longer ones. It also checks that
 * the hand-written SplitNameAndNumber agrees with a regular expression reference, and that long
 * inputs still end. The last tests check that AddRecipientFromText refuses entries above
 * kMaxEntryLength before any pattern is tried.
 */
#include "client/compose/FaxNumberRules.h"
#include "client/compose/ComposeRecipients.h"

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
    // Eight characters over lengths 0 to 6 give 1 + 8 + … + 8^6 = 299593 texts, which the final
    // count check relies on.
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
            // The digits count like an odometer with digits[0] lowest. A wrap to 0 carries into
            // the next position, and a carry out of the top means every text of this length was
            // tried. Length 0 runs once with the empty text.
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
    // Six of the 14 characters are "1", so samples are mostly digits. The lengths run from 7 to
    // 14, and the fixed seed makes each run draw the same texts.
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
            // Matches of both patterns are counted, so the lower bound shows the sample also
            // reaches accepted texts.
            accepted += expected;
        }
    }
    EXPECT_GT(accepted, 500); // the sample reaches accepted texts, not only refusals
}

TEST(FaxNumberRules, LongHostileTextIsRefused)
{
    // These inputs fail only at their last character, yet both must still be refused in reasonable
    // time. The 5000-digit number alone is accepted, so validity sets no length limit.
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

namespace {

// The name-and-number split as one regular expression, the form the hand-written split replaces.
struct ReferenceSplit
{
    // The two reference expressions are built from kNameAndNumberForm. Each drops the first and
    // last character of kPattern1 or kPattern2 before inserting it as %1. The "(*NO_AUTO_POSSESS)"
    // prefix turns off PCRE's automatic possessification, so the reference backtracks exactly as
    // written.
    QRegularExpression forms[2];
    ReferenceSplit()
    {
        for (int which : {1, 2}) {
            QString body = QString::fromLatin1(which == 1 ? kPattern1 : kPattern2);
            body = body.mid(1, body.size() - 2);
            forms[which - 1] = QRegularExpression(QStringLiteral("(*NO_AUTO_POSSESS)") +
                                                  QString::fromLatin1(kNameAndNumberForm).arg(body));
        }
    }
    bool split(const QString &text, QString &name, QString &number) const
    {
        // Form 1 is tried before form 2, and the first match wins; without a match the outputs
        // follow the same failure rule as SplitNameAndNumber.
        for (const QRegularExpression &re : forms) {
            const QRegularExpressionMatch m = re.match(text);
            if (m.hasMatch()) {
                name = m.captured(1);
                number = m.captured(2);
                return true;
            }
        }
        name.clear();
        number = text;
        return false;
    }
};

void expectSameSplit(const ReferenceSplit &reference, const QString &text, int &accepted)
{
    QString refName, refNumber, name, number;
    const bool expected = reference.split(text, refName, refNumber);
    const bool got = SplitNameAndNumber(text, name, number);
    // An ASSERT failure here only returns from this helper, so the callers check HasFatalFailure
    // to stop their loops.
    ASSERT_EQ(expected, got) << "\"" << text.toStdString() << "\"";
    ASSERT_EQ(refName, name) << "\"" << text.toStdString() << "\"";
    ASSERT_EQ(refNumber, number) << "\"" << text.toStdString() << "\"";
    accepted += expected;
}

} // namespace

TEST(FaxNumberRules, NameAndNumberSplitAgreesWithTheRegularExpressionOnAllShortTexts)
{
    const ReferenceSplit reference;
    // quotes, brackets, a blank, a digit, a letter, the star and a line break
    const QString alphabet = QStringLiteral("\"<> 1a*\n");
    int compared = 0, accepted = 0;
    for (int length = 0; length <= 6; ++length) {
        std::vector<int> digits(length, 0);
        for (;;) {
            QString s;
            for (int d : digits)
                s += alphabet[d];
            expectSameSplit(reference, s, accepted);
            if (::testing::Test::HasFatalFailure())
                return;
            ++compared;
            int i = 0;
            while (i < length && ++digits[i] == alphabet.size())
                digits[i++] = 0;
            if (i == length)
                break;
        }
    }
    EXPECT_GT(compared, 290000);
    EXPECT_GT(accepted, 1000);
}

TEST(FaxNumberRules, NameAndNumberSplitAgreesWithTheRegularExpressionOnSampledEntries)
{
    const ReferenceSplit reference;
    // with blanks that are no ASCII white space, which the pattern does not take as blanks
    const QStringList pieces = {"Smith", " ", " ", "\"", "<",  ">", "030", "1",      "-",      "(",
                                ")",     "+", "*", "\n", "\t", "a", ",",   "\u00A0", "\u3000", "\r"};
    QRandomGenerator random(1214);
    int accepted = 0;
    for (int n = 0; n < 100000; ++n) {
        QString s;
        const int count = 2 + random.bounded(14);
        for (int i = 0; i < count; ++i)
            s += pieces[random.bounded(int(pieces.size()))];
        // most samples end like an entry, so that the number check is reached
        if (random.bounded(3) != 0)
            s += QStringLiteral("<") + pieces[6 + random.bounded(7)] + QStringLiteral(">");
        expectSameSplit(reference, s, accepted);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_GT(accepted, 2000);
}

TEST(FaxNumberRules, LongEntriesAreRefusedBeforeAnyPattern)
{
    const struct
    {
        QString text;
        TAddRecipientResult result;
    } cases[] = {
        {"x" + QString(FaxNumberRules::kMaxEntryLength - 5, u' ') + "y<1>", arAdded},
        {"x" + QString(FaxNumberRules::kMaxEntryLength - 4, u' ') + "y<1>", arTooLong},
        {"x" + QString(100000, u' ') + "y<1a>", arTooLong},
        {QString(FaxNumberRules::kMaxEntryLength, u'1'), arAdded},
        {QString(FaxNumberRules::kMaxEntryLength + 1, u'1'), arTooLong},
        {QString(FaxNumberRules::kMaxEntryLength + 1, u'a'), arTooLong},
    };
    for (const auto &c : cases) {
        TComposeRecipients list;
        EXPECT_EQ(list.AddRecipientFromText(c.text), c.result) << c.text.size();
        EXPECT_EQ(list.Count(), c.result == arTooLong ? 0 : 1) << c.text.size();
    }
}

// The split itself stays linear also without the bound (pipe and job values reach it directly).
TEST(FaxNumberRules, SplitOfLongHostileTextsEnds)
{
    // The third case shows the number is taken from inside the brackets as "1", even after 200000
    // blanks.
    QString name, number;
    EXPECT_FALSE(SplitNameAndNumber("x" + QString(200000, u' ') + "y<1a>", name, number));
    EXPECT_FALSE(SplitNameAndNumber(QString(200000, u' ') + "a", name, number));
    EXPECT_TRUE(SplitNameAndNumber("x" + QString(200000, u' ') + "y<1>", name, number));
    EXPECT_EQ(number, "1");
}
