/*
 * Checks how TRecipientTaking turns selected address-book entries, whether contacts or whole
 * groups, into fax recipients, and how it reports refused entries against a list of numbers
 * already chosen. The fixture builds each TRecipientTaking from three field ids, a chooser
 * callback and a group reader. The chooser records every question and answers it through
 * TFaxNumberChoice, and the group reader is served from the groups map. Results are read from
 * TResult's Added, Notices, NamesWithoutFax, DuplicateFaxes and Errors lists, and the last test
 * drives TFaxNumberChoice on its own.
 */
#include "client/compose/RecipientTaking.h"
#include "client/compose/FaxNumberChoice.h"
#include "tests/client/common/EnglishTexts.h"

#include <gtest/gtest.h>

namespace {

// Field ids under which contact() stores the three numbers; the fixture hands the same ids to
// TRecipientTaking, so each number is read back from the field it was written to.
constexpr qint32 kFax = 3, kOffice = 4, kHome = 5;

// Fills the three fax fields from the arguments, and an omitted number stays empty, so
// contact("Bob") has no number at all. Passing etGroup yields the group entries that group()
// builds.
TAddressBookEntryPtr contact(const QString &name, const QString &fax = {}, const QString &office = {},
                             const QString &home = {}, TAddressBookEntryType type = etUser)
{
    auto e = std::make_shared<TAddressBookEntry>();
    e->SetEntryType(type);
    e->SetContactName(name);
    e->SetFieldValue("Fax", fax, kFax);
    e->SetFieldValue("Business fax", office, kOffice);
    e->SetFieldValue("Home fax", home, kHome);
    return e;
}

TAddressBookEntryPtr group(const QString &name) { return contact(name, {}, {}, {}, etGroup); }

// Flattens each added recipient to "Name=Fax" so a whole result compares as one string list.
QStringList names(const QList<TPickedRecipient> &added)
{
    QStringList result;
    for (const TPickedRecipient &p : added)
        result << p.Recipient.Name + "=" + p.Recipient.Fax;
    return result;
}

class RecipientTakingTest : public ::testing::Test
{
protected:
    // Expected notices are English sentences, so each test stops at once when the texts cannot be
    // loaded.
    void SetUp() override { ASSERT_TRUE(LoadEnglishTexts()); }

    // Answers a question among several numbers with `answer` (empty: cancelled) and records it.
    TRecipientTaking taking(const QString &answer = "ASK")
    {
        // The empty fourth element names no field, so the fax number comes from the numeric id
        // kFax (compare ANamedFieldReplacesTheFaxField).
        return TRecipientTaking(
            {kFax, kOffice, kHome, {}},
            [this, answer](const QString &name, const QString &fax, const QString &office, const QString &home) {
                asked << QStringList{name, fax, office, home};
                const TFaxNumbers c = TFaxNumberChoice::Candidates(fax, office, home);
                // An empty answer returns -1, which Choose treats as cancelled; any other answer
                // takes the first candidate, the first filled of fax, office and home.
                return TFaxNumberChoice::Choose(c, [&](const TFaxNumbers &) { return answer.isEmpty() ? -1 : 0; });
            },
            [this](const TAddressBookEntry &g, TAddressBookEntryList &members, QString &error) {
                // A group missing from the map fails with this error text, which the taking passes
                // on into Errors.
                if (!groups.contains(g.ContactName())) {
                    error = "group not readable";
                    return false;
                }
                members = groups.value(g.ContactName());
                return true;
            });
    }

    // Each question put to the chooser, as name, fax, office and home.
    QList<QStringList> asked;
    // Members returned for each group name; a group not listed here cannot be read.
    QMap<QString, TAddressBookEntryList> groups;
};

// Across the cases, a single selected entry is refused with its own notice. When two or more
// entries are selected, refusals go into NamesWithoutFax or DuplicateFaxes and no notice is given.
TEST_F(RecipientTakingTest, RefusedEntriesAreReportedAloneOrCollectedDependingOnHowManyWereTaken)
{
    // The one recipient already chosen, with fax 030 1, against which duplicates are found.
    const TRecipientsList chosen{{"", "", "030 1", "Anna"}};
    struct Case
    {
        const char *label;
        TAddressBookEntryList selected;
        QStringList added, notices, noFax, duplicates;
    };
    // The fifth case shows that duplicates are also found among numbers added earlier in the same
    // call: Emil2 repeats Emil's 030 5 and is refused. The last case shows that a lone business
    // fax is taken without a question.
    const Case cases[] = {
        {"one without number", {contact("Bob")}, {}, {"\"Bob\" - has no fax number."}, {}, {}},
        {"three without number",
         {contact("Bob"), contact("Carl"), contact("Dora")},
         {},
         {},
         {"Bob", "Carl", "Dora"},
         {}},
        {"one duplicate",
         {contact("Ann B", "030 1")},
         {},
         {"\"030 1\" - This fax number has already been chosen"},
         {},
         {}},
        {"duplicate among several",
         {contact("Ann B", "030 1"), contact("Emil", "030 5")},
         {"Emil=030 5"},
         {},
         {},
         {"030 1 - \"Ann B\""}},
        {"same number twice in one take",
         {contact("Emil", "030 5"), contact("Emil2", "030 5")},
         {"Emil=030 5"},
         {},
         {},
         {"030 5 - \"Emil2\""}},
        {"office fax only", {contact("Fritz", {}, "030 6")}, {"Fritz=030 6"}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const TRecipientTaking::TResult r = taking().Take(c.selected, chosen);
        EXPECT_EQ(names(r.Added), c.added);
        EXPECT_EQ(r.Notices, c.notices);
        EXPECT_EQ(r.NamesWithoutFax, c.noFax);
        EXPECT_EQ(r.DuplicateFaxes, c.duplicates);
        EXPECT_TRUE(r.Errors.isEmpty());
    }
}

// Bob's 1x matches the chosen 1X, so he is a duplicate; with Carl also selected, the refusal is
// collected rather than given as a notice.
TEST_F(RecipientTakingTest, NumbersAreComparedWithoutRegardToCase)
{
    const TRecipientsList chosen{{"", "", "+49 30 1X", "Anna"}};
    const TRecipientTaking::TResult r = taking().Take({contact("Bob", "+49 30 1x"), contact("Carl")}, chosen);
    EXPECT_TRUE(r.Added.isEmpty());
    EXPECT_EQ(r.DuplicateFaxes, QStringList{"+49 30 1x - \"Bob\""});
}

TEST_F(RecipientTakingTest, GroupMembersAreTakenAndRefusedMembersNameTheirGroup)
{
    groups["Team"] = {contact("Carl", "030 1"), contact("Dora"), contact("Emil", "030 5")};
    // a group alone still collects, never a single notice
    const TRecipientTaking::TResult r = taking().Take({group("Team")}, {{"", "", "030 1", "Anna"}});
    EXPECT_EQ(names(r.Added), QStringList{"Emil=030 5"});
    EXPECT_EQ(r.DuplicateFaxes, QStringList{"030 1 - \"Carl\" (Team)"});
    EXPECT_EQ(r.NamesWithoutFax, QStringList{"Dora - (Team)"});
    EXPECT_TRUE(r.Notices.isEmpty());
}

// Secret is not in groups, so its reader fails; the error is collected and Emil is still added.
TEST_F(RecipientTakingTest, AGroupThatCannotBeReadIsAnErrorAndTheOthersAreStillTaken)
{
    const TRecipientTaking::TResult r = taking().Take({group("Secret"), contact("Emil", "030 5")}, {});
    EXPECT_EQ(r.Errors, QStringList{"group not readable"});
    EXPECT_EQ(names(r.Added), QStringList{"Emil=030 5"});
}

// Gina has a fax and a business fax, so the chooser is asked once with an empty home field.
// Cancelling leaves her with no number, reported as a notice when she is alone and in
// NamesWithoutFax when Hugo is beside her.
TEST_F(RecipientTakingTest, ACancelledChoiceCountsAsNoNumber)
{
    const TRecipientTaking::TResult one = taking("").Take({contact("Gina", "030 7", "030 8")}, {});
    EXPECT_EQ(asked, (QList<QStringList>{{"Gina", "030 7", "030 8", ""}}));
    EXPECT_TRUE(one.Added.isEmpty());
    EXPECT_EQ(one.Notices, QStringList{"\"Gina\" - has no fax number."});
    const TRecipientTaking::TResult two = taking("").Take({contact("Gina", "030 7", "030 8"), contact("Hugo")}, {});
    EXPECT_EQ(two.NamesWithoutFax, (QStringList{"Gina", "Hugo"}));
}

TEST_F(RecipientTakingTest, TakenRecipientsLoseCommasAndSemicolonsAndKeepTheirKind)
{
    TAddressBookEntryPtr company = contact("Miller, Sons; Ltd", "030 9", {}, {}, etCompany);
    company->SetOrganization("Miller; Sons, Ltd");
    company->SetPhone("030 10, ext 2");
    const TRecipientTaking::TResult r = taking().Take({company}, {});
    ASSERT_EQ(r.Added.size(), 1);
    // Commas and semicolons vanish from the text fields while the spaces around them stay, so "030
    // 10, ext 2" becomes "030 10 ext 2".
    EXPECT_EQ(r.Added[0].Recipient, (TRecipient{"Miller Sons Ltd", "030 10 ext 2", "030 9", "Miller Sons Ltd"}));
    // An etCompany entry gets image index 2.
    EXPECT_EQ(r.Added[0].ImageIndex, 2);
}

// With a field name given, the fax slot of Numbers reads that field: Ida's Pager value 0170 1
// replaces the 030 1 in her Fax field.
TEST_F(RecipientTakingTest, ANamedFieldReplacesTheFaxField)
{
    TAddressBookEntryPtr e = contact("Ida", "030 1");
    e->SetFieldValue("Pager", "0170 1", 77);
    const TRecipientTaking byName(
        {kFax, kOffice, kHome, "Pager"},
        [](const QString &, const QString &fax, const QString &, const QString &) { return fax; }, {});
    EXPECT_EQ(byName.Numbers(*e), (QStringList{"0170 1", "", ""}));
    // id -1 marks the entry's own properties, which are no number
    const TRecipientTaking none({-1, -1, -1, {}}, {}, {});
    EXPECT_EQ(none.Numbers(*e), (QStringList{"", "", ""}));
}

// Choose asks only when there are two or more candidates; none yields an empty number and a single
// one is returned as it is. Candidates come in fax, office, home order with their field label, and
// equal numbers are not merged. The answer is an index into them, with -1 giving an empty number.
TEST_F(RecipientTakingTest, ChoosingAmongTheNumbers)
{
    struct Case
    {
        const char *label;
        QString fax, office, home;
        int answer; // -1 cancels
        QString expected;
        QStringList offered;
    };
    const Case cases[] = {
        {"none", "", "", "", 0, "", {}},
        {"office only, no question", "", "030 2", "", 0, "030 2", {}},
        {"two equal numbers are both offered", "030 1", "", "030 1", 1, "030 1", {"030 1 (Fax)", "030 1 (Home fax)"}},
        {"three in order",
         "030 1",
         "030 2",
         "030 3",
         2,
         "030 3",
         {"030 1 (Fax)", "030 2 (Business fax)", "030 3 (Home fax)"}},
        {"cancelled", "030 1", "030 2", "", -1, "", {"030 1 (Fax)", "030 2 (Business fax)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QStringList offered;
        const QString got =
            TFaxNumberChoice::Choose(TFaxNumberChoice::Candidates(c.fax, c.office, c.home), [&](const TFaxNumbers &n) {
                for (const TFaxNumber &f : n)
                    offered << QStringLiteral("%1 (%2)").arg(f.FaxNumber, f.FaxNumberType);
                return c.answer;
            });
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(offered, c.offered);
    }
}

} // namespace
