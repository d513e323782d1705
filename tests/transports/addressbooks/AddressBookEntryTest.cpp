/*
 * Checks the in-memory address book types. A TAddressBookEntry keeps its properties and named
 * fields in a TContactFields list, looked up by case-insensitive name or by id. Groups hold shared
 * member entries, TAddressBookEntries searches a list of entries, and TProviderUtils answers the
 * fax field ids for each provider.
 */
#include "transports/addressbooks/AddressBookEntries.h"
#include "transports/addressbooks/ProviderUtils.h"

#include <gtest/gtest.h>

namespace {

// Builds a shared entry with a display name and an optional email; the list tests below take these
// pointers.
TAddressBookEntryPtr person(const QString &name, const QString &email = QString())
{
    auto entry = std::make_shared<TAddressBookEntry>();
    entry->SetContactName(name);
    entry->SetEmail(email);
    return entry;
}

TEST(AddressBookEntryTest, EmptyEntryAnswersEmptyPropertiesAndMissingId)
{
    TAddressBookEntry entry;
    EXPECT_EQ(entry.ContactName(), "");
    EXPECT_EQ(entry.FaxNumber(), "");
    EXPECT_EQ(entry.Revision(), "");
    EXPECT_EQ(entry.EntryType(), etUser);
    // A name that is not stored answers -12345, while the properties' own fields answer -1, as a
    // later test shows.
    EXPECT_EQ(entry.GetFieldID("internalDisplayName"), -12345);
    EXPECT_EQ(entry.GetFieldValue("nothing", "default"), "default");
    EXPECT_EQ(entry.GetFieldValue(7, "def"), "def");
}

TEST(AddressBookEntryTest, SetFieldValueIgnoresCaseAndKeepsIdAndStoredName)
{
    TAddressBookEntry entry;
    // The second call matches "Business Fax" ignoring case, so it replaces the value. The field
    // keeps id 42 and its first spelling, and id 7 is not used.
    entry.SetFieldValue("Business Fax", "1", 42);
    entry.SetFieldValue("BUSINESS FAX", "2", 7);
    ASSERT_EQ(entry.Fields().Count(), 1);
    EXPECT_EQ(entry.Fields().fNames[0], "Business Fax");
    EXPECT_EQ(entry.GetFieldID("business fax"), 42);
    EXPECT_EQ(entry.GetFieldValue(42, ""), "2");
}

TEST(AddressBookEntryTest, PropertiesShareIdMinusOneSoTheFirstSetAnswers)
{
    TAddressBookEntry entry;
    // Both properties are stored under id -1, so looking up -1 finds the first one set, the fax
    // number, and not the name.
    entry.SetFaxNumber("+49 1");
    entry.SetContactName("Anna");
    EXPECT_EQ(entry.GetFieldValue(-1, ""), "+49 1");
    EXPECT_EQ(entry.GetFieldID("internalFaxNumber"), -1);
}

TEST(AddressBookEntryTest, PutByNameAppendsWithFieldCountAsId)
{
    TContactFields fields;
    fields.Add("a", "1", 10);
    fields.Add("b", "2", 10);
    // "c" is new, so it is appended with the field count as its id: two fields give id 2. "A"
    // matches "a" ignoring case and replaces its value.
    fields.PutByName("c", "3");
    fields.PutByName("A", "9");
    EXPECT_EQ(fields.GetFieldIDByName("c"), 2);
    EXPECT_EQ(fields.GetByName("a"), "9");
    // Both "a" and "b" carry id 10. The lookup by id answers the first, "a", which now holds "9".
    EXPECT_EQ(fields.GetValueByID(10), "9");
    EXPECT_TRUE(fields.IsExists(QStringLiteral("B")));
    EXPECT_FALSE(fields.IsExists(11));
    fields.Clear();
    EXPECT_EQ(fields.Count(), 0);
}

TEST(AddressBookEntryTest, OnlyGroupsTakeMembers)
{
    TAddressBookEntry user;
    // A user entry refuses members and answers -1. A group answers each member's index, 0 then 1,
    // and an index past the end gives nullptr.
    EXPECT_EQ(user.AddGroupMember(person("x")), -1);
    EXPECT_TRUE(user.GroupMembers().isEmpty());
    EXPECT_EQ(user.GetGroupEntry(0), nullptr);

    TAddressBookEntry group;
    group.SetEntryType(etGroup);
    EXPECT_EQ(group.AddGroupMember(person("x")), 0);
    EXPECT_EQ(group.AddGroupMember(person("y")), 1);
    EXPECT_EQ(group.GetGroupEntry(1)->ContactName(), "y");
    EXPECT_EQ(group.GetGroupEntry(2), nullptr);
}

TEST(AddressBookEntryTest, AssignSharesMembersWhichOutliveBothEntries)
{
    std::weak_ptr<TAddressBookEntry> watched;
    {
        auto member = person("m");
        watched = member;
        auto group = std::make_unique<TAddressBookEntry>();
        group->SetEntryType(etGroup);
        group->SetContactName("Team");
        group->SetFieldValue("Extra", "v", 5);
        group->AddGroupMember(member);
        TAddressBookEntry copy;
        copy.SetFieldValue("old", "gone", 1);
        // Assign copies the type and fields and shares the member pointer instead of copying the
        // member. The member outlives the group, and once copy and member leave the block the weak
        // pointer expires.
        copy.Assign(*group);
        EXPECT_EQ(copy.EntryType(), etGroup);
        EXPECT_EQ(copy.GetGroupEntry(0).get(), member.get());
        EXPECT_EQ(copy.Fields().fNames, group->Fields().fNames);
        EXPECT_EQ(copy.GetFieldValue(5, ""), "v");
        group.reset();
        EXPECT_EQ(copy.GetGroupEntry(0)->ContactName(), "m");
    }
    EXPECT_TRUE(watched.expired());
}

TEST(AddressBookEntriesTest, FindsIgnoringCaseAndAnswersTheFirst)
{
    TAddressBookEntries entries;
    EXPECT_EQ(entries.FindByDisplayName("x"), -1);
    EXPECT_EQ(entries.Count(), 0);
    EXPECT_EQ(entries.Get(0), nullptr);
    // Two names differ only in case. FindByDisplayName ignores case, Ä included, and answers the
    // first match, index 1; FindByEmail does the same with "B@X".
    entries.LoadList({person("Zoe", "z@x"), person("Ärger", "a@x"), person("ärger", "b@x")});
    EXPECT_EQ(entries.FindByDisplayName("ÄRGER"), 1);
    EXPECT_EQ(entries.FindByEmail("B@X"), 2);
    EXPECT_EQ(entries.FindByEmail("none"), -1);
    entries.Delete(0);
    EXPECT_EQ(entries.FindByDisplayName("zoe"), -1);
}

TEST(AddressBookEntriesTest, LoadListReleasesEarlierEntries)
{
    std::weak_ptr<TAddressBookEntry> watched;
    TAddressBookEntries entries;
    {
        auto first = person("first");
        watched = first;
        entries.LoadList({first});
    }
    // Loading a new list drops the references to the old entries, so "first", whose own pointer
    // ended with the block, is released.
    entries.LoadList({person("second")});
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(entries.Count(), 1);
}

TEST(ProviderUtilsTest, FaxFieldIdsPerProvider)
{
    struct Case
    {
        TTypeOfConnection type;
        qint32 fax, office, home;
    };
    const Case cases[] = {
        {GWConnection, 0x3A23001E, 0x3A24001E, 0x3A25001E},
        {GMailConnection, 3, 4, 5},
        {ExchangeConnection, 3, 4, 5},
        {SMTPConnection, -1, -1, -1},
    };
    for (const Case &c : cases) {
        // SMTP has no fax fields and answers -1 for all three.
        EXPECT_EQ(TProviderUtils::GetFaxField(c.type), c.fax) << c.type;
        EXPECT_EQ(TProviderUtils::GetOfficeFaxField(c.type), c.office) << c.type;
        EXPECT_EQ(TProviderUtils::GetHomeFaxField(c.type), c.home) << c.type;
    }
}

} // namespace
