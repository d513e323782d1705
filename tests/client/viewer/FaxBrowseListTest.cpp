/*
 * Exercises the static helpers of FaxBrowseList. BelongsToNumber decides from a message body
 * whether a fax belongs to a number, and Sort orders cache rows by a column and a direction.
 * TSortState turns column clicks into that column and direction, and Collect walks a set of found
 * messages into rows. The first three tests use hand-built bodies and rows. The last two fill a
 * simulated post office, log in, find the mailbox messages without file attachments, and pass them
 * to Collect with an error list that gathers body read failures.
 */
#include "client/viewer/FaxBrowseList.h"
#include "documents/ordertext/FaxMessageConverter.h"
#include "tests/client/common/ViewerFixture.h"

#include <gtest/gtest.h>

using namespace viewertest;

namespace {

// Builds a sent-fax body with the same converter the order text uses, so the sent cases see the
// layout GetFaxMessageText really produces for the given number.
QString sentBody(const QString &number)
{
    TFaxMessageConverter converter;
    converter.faxnumber = number;
    converter.receiverName = QStringLiteral("Kai Brandt");
    return converter.GetFaxMessageText();
}

TFaxCacheData row(int id, const QString &subject, const QDateTime &created)
{
    TFaxCacheData data;
    data.ID = id;
    data.Subject = subject;
    data.CreationDate = created;
    // MessageID is derived from the id, so id 7 gives "M7".
    data.MessageID = QStringLiteral("M%1").arg(id);
    return data;
}

// Reduces rows to their IDs so a whole order can be checked against one literal list.
QList<int> ids(const QList<TFaxCacheData> &rows)
{
    QList<int> result;
    for (const TFaxCacheData &data : rows)
        result << data.ID;
    return result;
}

} // namespace

TEST(FaxBrowseList, NumberMatching)
{
    struct Case
    {
        const char *name;
        QString body;
        bool outFax;
        bool belongs;
    };
    // A received fax matches only when the text after the colon on the first line, trimmed of
    // blanks, equals the number exactly. Sent bodies are matched through the converter's layout,
    // so plain text marked as sent never matches.
    const QList<Case> cases{
        {"received, number after the colon", "Von: 0301234567\nSeiten: 2", false, true},
        {"received, extra blanks are trimmed", "Von:    0301234567   \r\nSeiten: 2", false, true},
        {"received, blank inside the number", "Von: 030 1234567", false, false},
        {"received, hyphen inside the number", "Von: 030-1234567", false, false},
        {"received, another number", "Von: 0301234568", false, false},
        {"received, number on the second line only", "Seiten: 2\nVon: 0301234567", false, false},
        {"empty body", "", false, false},
        {"sent, fax number of the order", sentBody("0301234567"), true, true},
        {"sent, another number", sentBody("0407654321"), true, false},
        {"sent, plain text has no fax number", "Von: 0301234567", true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FaxBrowseList::BelongsToNumber(c.body, c.outFax, "0301234567"), c.belongs) << c.name;
}

TEST(FaxBrowseList, DateSortUsesTheExactTimeAndKeepsEqualRowsInOrder)
{
    const QDateTime base(QDate(2026, 3, 2), QTime(8, 0));
    // Six hours apart must still sort by time, two days apart obviously too; equal times keep
    // their order in both directions.
    QList<TFaxCacheData> rows{row(1, "a", base.addDays(2)), row(2, "b", base.addSecs(6 * 3600)), row(3, "c", base),
                              row(4, "d", base.addSecs(6 * 3600)), row(5, "e", base.addSecs(-6 * 3600))};
    // Ascending order: 5 (six hours before base), then 3 (base), then 2 and 4 (equal times, kept
    // in input order), then 1 (two days later).
    FaxBrowseList::Sort(rows, FaxBrowseList::ColumnDate, 1);
    EXPECT_EQ(ids(rows), (QList<int>{5, 3, 2, 4, 1}));
    // Descending is not a plain reversal of the ascending result: the equal rows 2 and 4 still
    // keep 2 first, giving 1, 2, 4, 3, 5.
    FaxBrowseList::Sort(rows, FaxBrowseList::ColumnDate, -1);
    EXPECT_EQ(ids(rows), (QList<int>{1, 2, 4, 3, 5}));
}

TEST(FaxBrowseList, SubjectClickedTwiceSortsDescendingIgnoringCase)
{
    const QDateTime now = QDateTime::currentDateTime();
    // All rows share one time, so only the subject decides the order. Alpha and ALPHA compare
    // equal, and they keep the order 2 before 4 in both directions.
    QList<TFaxCacheData> rows{row(1, "beta", now), row(2, "Alpha", now), row(3, "gamma", now), row(4, "ALPHA", now)};
    FaxBrowseList::TSortState state;
    state.Click(FaxBrowseList::ColumnSubject);
    FaxBrowseList::Sort(rows, state.gColumnIndex, state.gSortReverse);
    EXPECT_EQ(ids(rows), (QList<int>{2, 4, 1, 3}));
    // A second click on the same column flips gSortReverse from 1 to -1.
    state.Click(FaxBrowseList::ColumnSubject);
    EXPECT_EQ(state.gSortReverse, -1);
    FaxBrowseList::Sort(rows, state.gColumnIndex, state.gSortReverse);
    EXPECT_EQ(ids(rows), (QList<int>{3, 1, 2, 4}));
    // Another column sorts ascending again.
    state.Click(FaxBrowseList::ColumnId);
    EXPECT_EQ(state.gSortReverse, 1);
    FaxBrowseList::Sort(rows, state.gColumnIndex, state.gSortReverse);
    EXPECT_EQ(ids(rows), (QList<int>{1, 2, 3, 4}));
}

TEST(FaxBrowseList, CollectsTheNumbersFaxesOfTheClassInFoundOrder)
{
    auto office = PostOffice();
    const QDateTime now = QDateTime::currentDateTime();
    // Four messages are added. The one with another number and the one whose ClassName is changed
    // to plain mail are left out. The kept rows follow the found order, and their IDs count the
    // kept rows from 1, so the fourth message added becomes ID 2.
    office->AddMessage(kUser, TGroupWiseSimulator::kMailbox, ReceivedFax("0301234567", "first", now));
    office->AddMessage(kUser, TGroupWiseSimulator::kMailbox, ReceivedFax("0409999999", "other number", now));
    TGWSimMessage plainMail = ReceivedFax("0301234567", "not a fax", now);
    plainMail.ClassName = QStringLiteral("GW.MESSAGE.MAIL");
    office->AddMessage(kUser, TGroupWiseSimulator::kMailbox, plainMail);
    office->AddMessage(kUser, TGroupWiseSimulator::kMailbox, ReceivedFax("0301234567", "second", now.addDays(1)));

    const IGWMessagesPtr found = Login(office)->AllMessages()->Find(TGWFilter::BoxWithFileAttachment(false));
    QStringList errors;
    const QList<TFaxCacheData> rows = FaxBrowseList::Collect(found, kInFax, false, "0301234567", errors);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].ID, 1);
    EXPECT_EQ(rows[0].Subject, "first");
    EXPECT_EQ(rows[1].ID, 2);
    EXPECT_EQ(rows[1].Subject, "second");
    EXPECT_EQ(rows[1].FaxType, kInFax);
    EXPECT_TRUE(errors.isEmpty());

    // No other fax of that number: an empty list.
    EXPECT_TRUE(FaxBrowseList::Collect(found, kInFax, false, "0111111111", errors).isEmpty());
}

TEST(FaxBrowseList, UnreadableBodiesAreLeftOutAndReportedTogether)
{
    auto office = PostOffice();
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 3; ++i)
        office->AddMessage(kUser, TGroupWiseSimulator::kMailbox, ReceivedFax("0301234567", "fax", now));
    const IGWMessagesPtr found = Login(office)->AllMessages()->Find(TGWFilter::BoxWithFileAttachment(false));
    // ThrowOn is set after Find, so finding still works and only reading each body fails.
    office->ThrowOn(QStringLiteral("Message.BodyText"), QStringLiteral("body locked"));
    QStringList errors;
    EXPECT_TRUE(FaxBrowseList::Collect(found, kInFax, false, "0301234567", errors).isEmpty());
    // Every unreadable message adds one entry, three in all. Each entry carries the thrown text,
    // and none of the messages becomes a row.
    EXPECT_EQ(errors.size(), 3);
    EXPECT_EQ(errors.first(), "body locked");
}
