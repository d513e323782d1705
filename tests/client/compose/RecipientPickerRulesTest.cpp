/*
 * Checks TRecipientPickerRules, the rules of the recipient picker for selecting an address book,
 * its columns, cell texts, search and already chosen entries, and TRecipientsTable, which turns
 * table rows into recipients and back. The entry helper builds address book entries of a given
 * type with fields; the cases are tables traced through each rule.
 */
#include "client/compose/RecipientPickerRules.h"
#include "client/compose/RecipientsTable.h"

#include <gtest/gtest.h>

namespace {

// Field ids are numbered from 100 upwards in the order given.
TAddressBookEntryPtr entry(const QString &contactName, TAddressBookEntryType type,
                           const QList<std::pair<QString, QString>> &fields)
{
    auto e = std::make_shared<TAddressBookEntry>();
    e->SetEntryType(type);
    e->SetContactName(contactName);
    qint32 id = 100;
    for (const auto &[name, value] : fields)
        e->SetFieldValue(name, value, id++);
    return e;
}

// The remembered book's position is returned; a name not in the list or an empty one gives 0, and
// an empty list gives -1.
TEST(RecipientPickerRules, TheRememberedBookIsSelectedAgain)
{
    struct Case
    {
        QStringList books;
        QString remembered;
        int expected;
    };
    const Case cases[] = {
        {{"Contacts", "Team", "Global"}, "Team", 1},
        {{"Contacts", "Team"}, "Gone", 0},
        {{"Contacts", "Team"}, "", 0},
        {{}, "Team", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TRecipientPickerRules::BookToSelect(c.books, c.remembered), c.expected) << c.remembered.toStdString();
    // A book with this name counts as not loadable, while Contacts does.
    EXPECT_FALSE(TRecipientPickerRules::IsBookLoadable("Corporate Novell LDAP directory"));
    EXPECT_TRUE(TRecipientPickerRules::IsBookLoadable("Contacts"));
}

// The first three columns are always there, even for an empty map, while Business fax and Home fax
// are added only where the map holds them.
TEST(RecipientPickerRules, OfficeAndHomeFaxColumnsOnlyWhereTheBookHasThem)
{
    const TRecipientPickerRules::TColumnTexts texts{"Name", "E-mail", "Fax", "Business fax", "Home fax"};
    EXPECT_EQ(TRecipientPickerRules::Columns({{3, "Fax"}, {5, "Home fax"}}, texts),
              (QStringList{"Name", "E-mail", "Fax", "Home fax"}));
    EXPECT_EQ(TRecipientPickerRules::Columns({{4, "Business fax"}, {5, "Home fax"}}, texts),
              (QStringList{"Name", "E-mail", "Fax", "Business fax", "Home fax"}));
    EXPECT_EQ(TRecipientPickerRules::Columns({}, texts), (QStringList{"Name", "E-mail", "Fax"}));
}

// In the Name column a name field equal to the surname, ignoring case, gives surname, comma, given
// name; one equal to the given name keeps that order; a missing name field gives the contact name.
// Companies show their contact name in the Name column and nothing elsewhere, and groups show
// nothing outside it.
TEST(RecipientPickerRules, CellTexts)
{
    struct Case
    {
        const char *label;
        TAddressBookEntryPtr entry;
        QString caption, given, surname, expected;
    };
    const Case cases[] = {
        {"surname first", entry("Anna Miller", etUser, {{"Name", "miller"}}), "Name", "Anna", "Miller", "Miller, Anna"},
        {"given name first", entry("Anna Miller", etUser, {{"Name", "Anna"}}), "Name", "Anna", "Miller",
         "Anna, Miller"},
        {"surname without given name", entry("Miller", etUser, {{"Name", "Miller"}}), "Name", "", "Miller", "Miller"},
        {"no name field: the contact name", entry("Anna Miller", etUser, {}), "Name", "Anna", "Miller", "Anna Miller"},
        {"another field", entry("Anna", etUser, {{"Fax", "030 1"}}), "Fax", "", "", "030 1"},
        {"field missing", entry("Anna", etUser, {}), "Department", "", "", ""},
        {"company in the name column", entry("ACME", etCompany, {{"Fax", "030 1"}}), "Name", "", "", "ACME"},
        {"company elsewhere is blank", entry("ACME", etCompany, {{"Fax", "030 1"}}), "Fax", "", "", ""},
        {"group elsewhere is blank", entry("Team", etGroup, {{"Fax", "030 1"}}), "Fax", "", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TRecipientPickerRules::CellText(*c.entry, c.caption, "Name", c.given, c.surname), c.expected)
            << c.label;
}

// Matching compares the start of the field value regardless of case; the Name column falls back to
// the contact name, groups are compared by their contact name whatever the field, and an empty
// text matches nothing.
TEST(RecipientPickerRules, SearchMatchesTheStartOfTheFieldInAnyCase)
{
    struct Case
    {
        const char *label;
        TAddressBookEntryPtr entry;
        QString field, typed;
        bool expected;
    };
    const Case cases[] = {
        {"lower case prefix", entry("Miller", etUser, {{"Department", "Sales"}}), "Department", "sa", true},
        {"upper case prefix", entry("Miller", etUser, {{"Department", "sales"}}), "Department", "SAL", true},
        {"inside the value", entry("Miller", etUser, {{"Department", "Presales"}}), "Department", "sal", false},
        {"name column falls back to the contact name", entry("Miller", etUser, {}), "Name", "mil", true},
        {"groups use their contact name", entry("Team", etGroup, {{"Department", "Sales"}}), "Department", "te", true},
        {"empty text selects nothing", entry("Miller", etUser, {}), "Name", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TRecipientPickerRules::MatchesSearch(*c.entry, c.field, "Name", c.typed), c.expected) << c.label;
}

// A list entry chosen by name or by one of the three numbers marks the entry as chosen; empty
// numbers on both sides do not count as a match, as the last case shows.
TEST(RecipientPickerRules, AnEntryIsChosenByItsNameOrAnyOfItsNumbers)
{
    const TRecipientsList chosen{{"", "", "030 1", "Anna"}};
    EXPECT_TRUE(TRecipientPickerRules::IsChosen(chosen, "Anna", {"", "", ""}));
    EXPECT_TRUE(TRecipientPickerRules::IsChosen(chosen, "Bob", {"", "", "030 1"}));
    EXPECT_FALSE(TRecipientPickerRules::IsChosen(chosen, "Bob", {"030 2", "", ""}));
    EXPECT_FALSE(TRecipientPickerRules::IsChosen({{"", "", "", "Carl"}}, "Bob", {"", "", ""}));
}

// A row's cells come back in reverse order as a recipient's fields, padded with empty strings and
// trimmed: row cell 0 becomes field 3 and cell 3 becomes field 0. A row of only spaces is dropped,
// and Rows followed by Recipients gives the list back unchanged.
TEST(RecipientsTable, BlankRowsAreDroppedAndCellsTrimmed)
{
    const QList<QStringList> rows{
        {" Anna ", "030 1 ", "", "ACME"},
        {"  ", "", " ", ""},
        {"", "", "030 99", ""},
        {"Bob", "030 2"}, // short row: the missing cells are empty
    };
    EXPECT_EQ(TRecipientsTable::Recipients(rows),
              (TRecipientsList{{"ACME", "", "030 1", "Anna"}, {"", "030 99", "", ""}, {"", "", "030 2", "Bob"}}));
    const TRecipientsList list{{"ACME", "030 5", "030 1", "Anna"}};
    EXPECT_EQ(TRecipientsTable::Recipients(TRecipientsTable::Rows(list)), list);
}

} // namespace
