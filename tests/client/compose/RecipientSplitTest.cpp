/*
 * Checks that TRecipientSplit::Split spreads recipient entries and fax numbers over consecutive
 * parts, each part's joined texts together with a fixed length staying within the limit, and that
 * it refuses when the fixed length alone takes up the whole limit. The entries helper makes
 * numbered strings of known length.
 */
#include "client/compose/RecipientSplit.h"

#include <gtest/gtest.h>

namespace {

// Each entry is the prefix followed by its index in three zero-padded digits.
QStringList entries(const char *prefix, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("%1%2").arg(QString::fromLatin1(prefix)).arg(i, 3, 10, QChar(u'0'));
    return list;
}

} // namespace

TEST(RecipientSplit, PartsStayWithinTheLimitAndKeepEveryRecipientInOrder)
{
    // With 100 characters left per part, n recipients joined by ";" and their numbers joined by ";
    // " need 12n + (n − 1) + 7n + 2(n − 1) = 22n − 3 characters, so at most 4 fit in a part.
    const QStringList recipients = entries("Name,030 ", 50); // 12 characters each
    const QStringList numbers = entries("030 ", 50);         // 7 characters each
    const qsizetype fixed = 900;
    const qsizetype limit = 1000;
    QList<TRecipientPart> parts;
    ASSERT_TRUE(TRecipientSplit::Split(recipients, numbers, fixed, limit, parts));
    ASSERT_GT(parts.size(), 1);
    QStringList allRecipients, allNumbers;
    int next = 0;
    for (const TRecipientPart &p : parts) {
        // The parts must follow each other with no gap or overlap, each starting where the
        // previous one ended.
        EXPECT_EQ(p.first, next);
        next += p.count;
        EXPECT_LE(fixed + p.recipients.size() + p.faxNumbers.size(), limit);
        allRecipients << p.recipients.split(u';');
        allNumbers << p.faxNumbers.split(QStringLiteral("; "));
        // both fields of a part name the same recipients
        EXPECT_EQ(p.recipients.split(u';'), recipients.mid(p.first, p.count));
        EXPECT_EQ(p.faxNumbers.split(QStringLiteral("; ")), numbers.mid(p.first, p.count));
    }
    EXPECT_EQ(allRecipients, recipients);
    EXPECT_EQ(allNumbers, numbers);
}

TEST(RecipientSplit, WholeListFitsInOnePartAndTooLongFixedPartIsRefused)
{
    QList<TRecipientPart> parts;
    // The joined texts "A,1,,;B,2,," and "1; 2" take 15 characters, within the 90 left, so one
    // part holds both.
    ASSERT_TRUE(TRecipientSplit::Split({"A,1,,", "B,2,,"}, {"1", "2"}, 10, 100, parts));
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].recipients, "A,1,,;B,2,,");
    EXPECT_EQ(parts[0].faxNumbers, "1; 2");

    // A fixed length equal to the limit is refused and leaves the part list empty; a larger one is
    // refused too.
    EXPECT_FALSE(TRecipientSplit::Split({"A,1,,"}, {"1"}, 100, 100, parts));
    EXPECT_TRUE(parts.isEmpty());
    EXPECT_FALSE(TRecipientSplit::Split({"A,1,,"}, {"1"}, 1000, 100, parts));
}
