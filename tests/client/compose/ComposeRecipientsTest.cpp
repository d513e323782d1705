/*
 * Exercises TComposeRecipients: adding recipients typed as text, the three text forms the list
 * produces, validating numbers typed into the edit line, and parsing stored recipient texts. The
 * local helper builds a TRecipient from name, fax, phone and company, so expected items compare
 * directly with ==.
 */
#include "client/compose/ComposeRecipients.h"

#include <gtest/gtest.h>

namespace {

TRecipient recipient(const QString &name, const QString &fax, const QString &phone = {}, const QString &company = {})
{
    TRecipient r;
    r.Name = name;
    r.Fax = fax;
    r.Telephone = phone;
    r.Company = company;
    return r;
}

} // namespace

TEST(ComposeRecipients, AddFromTextGivesOneTwoOrThree)
{
    TComposeRecipients list;
    // Duplicates are found by the fax number alone, so a named entry with a known number is
    // refused. A name without a number returns arNameOnly but is still stored, which makes the
    // count 3. The name before "<" keeps its trailing blank.
    EXPECT_EQ(list.AddRecipientFromText("030 123456"), arAdded);
    EXPECT_EQ(list.AddRecipientFromText("030 123456"), arDuplicate);
    EXPECT_EQ(list.AddRecipientFromText("Smith <030 123456>"), arDuplicate);
    EXPECT_EQ(list.AddRecipientFromText("Smith <040 1>"), arAdded);
    EXPECT_EQ(list.AddRecipientFromText("Miller"), arNameOnly);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items()[1], recipient("Smith ", "040 1"));
    EXPECT_EQ(list.Items()[2], recipient("Miller", ""));
    // numbers compare as texts: other blanks make another number
    EXPECT_EQ(list.AddRecipientFromText("030123456"), arAdded);
}

TEST(ComposeRecipients, TextForms)
{
    TComposeRecipients list;
    list.Append(recipient("Smith", "030 1", "555", "Acme, Inc;"));
    list.Append(recipient("", "040 2"));
    list.Append(recipient(" Lee ", "050 3", "", ""));
    // EditLine joins entries with "; " as "name <fax>", or just the fax when there is no name, and
    // keeps blanks in names. RecipientsText writes name, fax, phone and company separated by
    // commas and entries by ";", trims names, and drops commas from the company. RecipientLine
    // joins only the nonempty fields with ", ", leaving them unchanged.
    EXPECT_EQ(list.EditLine(), "Smith <030 1>; 040 2;  Lee  <050 3>");
    EXPECT_EQ(list.RecipientsText(), "Smith,030 1,555,Acme Inc;,040 2,,;Lee,050 3,,");
    EXPECT_EQ(TComposeRecipients::RecipientLine(list.Items()[0]), "Smith, 030 1, 555, Acme, Inc;");
    EXPECT_EQ(TComposeRecipients::RecipientLine(list.Items()[1]), "040 2");
    EXPECT_EQ(TComposeRecipients::RecipientLine(recipient("", "", "", "Co")), "Co");
}

TEST(ComposeRecipients, ValidateTakesTypedNumbersAndFindsTheFirstInvalid)
{
    // Typed text is split at ";", pieces are trimmed and empty ones dropped, and the result is the
    // index of the first invalid piece, or -1 if none. Invalid pieces are still stored: "12a"
    // stays as a number, and "Miller" leaves an empty fax.
    const struct
    {
        const char *typed;
        int expectedIndex;
        QStringList numbers;
    } cases[] = {
        {"030 123", -1, {"030 123"}},
        {"030;040", -1, {"030", "040"}}, // no character lost after ";"
        {"030; 040 ;050;", -1, {"030", "040", "050"}},
        {"030;12a", 1, {"030", "12a"}},
        {"Miller", 0, {""}},
        {"", -1, {}},
    };
    for (const auto &c : cases) {
        TComposeRecipients list;
        EXPECT_EQ(list.ValidateRecipients(QString::fromLatin1(c.typed)), c.expectedIndex) << c.typed;
        QStringList numbers;
        for (const TRecipient &r : list.Items())
            numbers << r.Fax;
        EXPECT_EQ(numbers, c.numbers) << c.typed;
    }
    TComposeRecipients existing;
    existing.Append(recipient("A", "030 1"));
    EXPECT_EQ(existing.ValidateRecipients("999"), -1); // typed text is ignored once recipients exist
    EXPECT_EQ(existing.Count(), 1);
}

TEST(ComposeRecipients, ParsesStoredOrders)
{
    TComposeRecipients list;
    // Outer blanks are trimmed, and each ";" entry holds four comma fields in the order name, fax,
    // phone, company. Each parse replaces the list. ParseFaxNumbersText trims the name and ignores
    // a trailing ";", and a single field fills only the name.
    list.ParseRecipientsText(" A,1,,;B,2,,Co ");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items()[0], recipient("A", "1"));
    EXPECT_EQ(list.Items()[1], recipient("B", "2", "", "Co"));

    list.ParseFaxNumbersText("Smith <030 1>;040 2 ;");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items()[0], recipient("Smith", "030 1"));
    EXPECT_EQ(list.Items()[1], recipient("", "040 2"));

    list.ParseRecipientsText(QString());
    EXPECT_EQ(list.Count(), 2); // an empty text changes nothing

    list.ParseRecipientsText("OnlyName");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items()[0], recipient("OnlyName", ""));
}
