/*
 * Checks the pure decision functions of TComposeFormRules that the compose form relies on. They
 * cover when a field holds only its placeholder, when sending is enabled, which question closing
 * asks, where a new window is placed, the address book status line, the notice after a send, the
 * text naming a sent fax and the discard question. Each test calls a static function with fixed
 * inputs, mostly from a table of cases looped over with the failing row streamed into the message.
 * Text lookups are passed as lambdas that return "T" followed by the number, so each expected
 * string shows which text number a case picked.
 */
#include "client/compose/ComposeFormRules.h"

#include <gtest/gtest.h>

TEST(ComposeFormRules, PlaceholderCountsAsEmpty)
{
    // The placeholder is compared without regard to case: "Subject" against the placeholder
    // "subject" counts as empty, while any other text passes through unchanged.
    EXPECT_EQ(TComposeFormRules::FieldText("Subject", "subject"), "");
    EXPECT_EQ(TComposeFormRules::FieldText("My subject", "Subject"), "My subject");
    EXPECT_EQ(TComposeFormRules::FieldText("", "Subject"), "");
}

TEST(ComposeFormRules, ActionsAndCloseQuestion)
{
    // With a positive first argument, -5 as the third argument enables sending on its own, while
    // -4 needs a nonzero fourth argument. A zero first argument stays disabled unless the second
    // flag is set.
    EXPECT_FALSE(TComposeFormRules::CanSend(0, false, 3, 1));
    EXPECT_TRUE(TComposeFormRules::CanSend(1, false, -5, 0));
    EXPECT_FALSE(TComposeFormRules::CanSend(1, false, -4, 0));
    EXPECT_TRUE(TComposeFormRules::CanSend(1, false, -4, 1));
    // a number being typed enables sending before the edit is left
    EXPECT_TRUE(TComposeFormRules::CanSend(0, true, -5, 0));
    EXPECT_FALSE(TComposeFormRules::CanSend(0, true, -4, 0));

    using R = TComposeFormRules;
    // Rows read: dialogs allowed, form modified, form holds unsent content, connection, shutting
    // down, expected question. For a GroupWise connection a modified form asks yes, no or cancel,
    // or only yes or no while shutting down, and nothing when unmodified. Other connections ask
    // discard or go back even when unmodified, but nothing while shutting down. No question comes
    // without dialogs or without unsent content.
    const struct
    {
        bool dialogs, modified, holdsUnsent;
        TTypeOfConnection connection;
        bool shuttingDown;
        R::CloseQuestion expected;
    } cases[] = {
        {true, true, true, GWConnection, false, R::AskYesNoCancel},
        {true, true, true, GWConnection, true, R::AskYesNo},
        {true, false, true, GWConnection, false, R::NoQuestion}, // stored and unchanged
        {true, true, true, ExchangeConnection, false, R::AskDiscardOrBack},
        {true, false, true, SMTPConnection, false, R::AskDiscardOrBack}, // printed pages, never touched
        {true, true, true, GMailConnection, false, R::AskDiscardOrBack},
        {true, true, true, SMTPConnection, true, R::NoQuestion},   // nothing to go back to while ending
        {true, true, false, SMTPConnection, false, R::NoQuestion}, // typed and removed again
        {true, true, false, GWConnection, false, R::NoQuestion},
        {false, true, true, GWConnection, false, R::NoQuestion},
        {false, true, true, SMTPConnection, false, R::NoQuestion},
    };
    // The connection and both flags are streamed on failure so the failing row can be told apart.
    for (const auto &c : cases)
        EXPECT_EQ(R::CloseQuestionFor(c.dialogs, c.modified, c.holdsUnsent, c.connection, c.shuttingDown), c.expected)
            << c.connection << " modified " << c.modified << " holds " << c.holdsUnsent;
}

TEST(ComposeFormRules, WindowPlaceStacksAndStaysOnScreen)
{
    // The stored place is 800 by 800, which is above the 743 by 771 minimum. Index 0 keeps it
    // unchanged, and each further index moves the window 20 pixels right and down: index 1 gives
    // (120, 80) and index 2 gives (140, 100).
    const QSize minimum(743, 771);
    const QRect screen(0, 0, 1920, 1080);
    const QRect design(50, 50, 1035, 978);
    const QRect stored(100, 60, 800, 800);
    EXPECT_EQ(TComposeFormRules::WindowPlace(stored, minimum, 0, screen, design), stored);
    EXPECT_EQ(TComposeFormRules::WindowPlace(stored, minimum, 1, screen, design).topLeft(), QPoint(120, 80));
    EXPECT_EQ(TComposeFormRules::WindowPlace(stored, minimum, 2, screen, design).topLeft(), QPoint(140, 100));
    // far down the stack the window is kept inside the screen
    const QRect deep = TComposeFormRules::WindowPlace(stored, minimum, 40, screen, design);
    EXPECT_TRUE(screen.contains(deep));
    // invalid stored places keep the design place
    for (const QRect &bad : {QRect(0, 60, 800, 800), QRect(100, 0, 800, 800), QRect(100, 60, 700, 800)})
        EXPECT_EQ(TComposeFormRules::WindowPlace(bad, minimum, 1, screen, design), design);
}

TEST(ComposeFormRules, AddressBookStatusTexts)
{
    // Four texts are passed in. Progress 0 gives the first text, and a named book at 40 gives
    // "name text percent %". Progress 150 gives the third text and is the only case shown with the
    // complete icon, and 200 gives the fourth. An empty name at 77 is reported as not known.
    const auto state = [](const QString &name, int progress) {
        return TComposeFormRules::AddressBookLoadingState(name, progress, "T222", "T223", "T224", "T225");
    };
    EXPECT_EQ(state("", 0).text, "T222");
    EXPECT_EQ(state("Contacts", 40).text, "Contacts T223 40 %");
    EXPECT_EQ(state("", 150).text, "T224");
    EXPECT_TRUE(state("", 150).showCompleteIcon);
    EXPECT_FALSE(state("Contacts", 100).showCompleteIcon);
    EXPECT_EQ(state("", 200).text, "T225");
    EXPECT_FALSE(state("", 77).known);
}

// Every outcome of a send, with and without dialogs: the warning with the recipients table, a box
// with its caption and icon, or the error balloon whose text follows text 285.
TEST(ComposeFormRules, SendResultNotice)
{
    using S = TFaxOrderSender;
    using N = TComposeFormRules::SendNotice;
    // texts are their numbers; text 245 formats the excess it is given
    const auto text = [](int number) {
        // Text 245 returns a printf-style "%d" text so that the TooLong rows show the excess
        // formatted into it.
        return number == 245 ? QStringLiteral("over by %d") : QStringLiteral("T%1").arg(number);
    };
    const struct
    {
        S::Stage stage;
        bool dialogs;
        const char *detail;
        N::Kind kind;
        const char *caption;
        const char *message;
        bool errorIcon;
    } cases[] = {
        {S::InvalidRecipient, true, "", N::RecipientWarning, "", "T286", false},
        {S::InvalidRecipient, false, "", N::Balloon, "T69", "T285 T286", true},
        {S::NoRecipient, true, "", N::Box, "T218", "T284", true},
        {S::NoRecipient, false, "", N::Balloon, "T69", "T285 T284", true},
        {S::NoFaxServer, true, "", N::Box, "Program", "T80059", false},
        {S::NoFaxServer, false, "", N::Balloon, "T69", "T285 T80059", true},
        {S::TooLong, true, "17", N::Box, "Program", "over by 17", false},
        {S::TooLong, false, "17", N::Balloon, "T69", "T285 over by 17", true},
        {S::TransportFailed, true, "mailbox full", N::Box, "T218", "mailbox full", true},
        // the balloon gives the server's reason, not the word "Error" in its place
        {S::TransportFailed, false, "mailbox full", N::Balloon, "T69", "T285 mailbox full", true},
        {S::TransportFailed, false, "", N::Balloon, "T69", "T285 T285", true},
        {S::Failed, true, "E: boom", N::Box, "T218", "E: boom", true},
        {S::Failed, false, "E: boom", N::Balloon, "T69", "T285 E: boom", true},
        {S::Failed, true, "", N::Box, "T218", "T285", true},
        {S::Sent, true, "", N::Balloon, "T219", "T220", false},
        {S::Sent, false, "", N::Balloon, "T219", "T220", false},
        {S::Sent, false, "fax to Anna", N::Balloon, "T219", "fax to Anna", false},
    };
    // Without dialogs, every failure becomes a balloon captioned T69 that prefixes T285 to the
    // dialog message, with the error icon. A Sent result is always a balloon captioned T219, whose
    // text is the detail when one is given and T220 otherwise.
    for (const auto &c : cases) {
        const N n = TComposeFormRules::SendResultNotice(c.stage, c.dialogs, c.detail, text, "Program");
        const std::string what = std::to_string(int(c.stage)) + (c.dialogs ? " with dialogs" : " without");
        EXPECT_EQ(n.kind, c.kind) << what;
        // For RecipientWarning rows only the kind is compared; caption, text and icon are not
        // checked.
        if (c.kind != N::RecipientWarning) {
            EXPECT_EQ(n.caption, QString::fromLatin1(c.caption)) << what;
            EXPECT_EQ(n.text, QString::fromLatin1(c.message)) << what;
            EXPECT_EQ(n.errorIcon, c.errorIcon) << what;
        }
    }
}

TEST(ComposeFormRules, FaxSentTextNamesTheFax)
{
    // texts are their numbers and list what they were given
    const auto text = [](int number) {
        // Text 220 takes no arguments, 90906 takes one and every other number takes two, so each
        // expected string lists exactly the arguments passed.
        if (number == 220)
            return QStringLiteral("T220");
        return number == 90906 ? QStringLiteral("T90906(%s)") : QStringLiteral("T%1(%s|%s)").arg(number);
    };
    const TRecipient anna{"", "", "+49 30 1234", "Anna Berg"};
    const TRecipient number{"", "", "+49 40 5678", ""};
    const TRecipient nobody{"", "", "", " "};
    const struct
    {
        const char *subject;
        QStringList documents;
        TRecipientsList recipients;
        const char *expected;
    } cases[] = {
        {"Offer", {"offer.pdf"}, {anna}, "T90907(Offer|Anna Berg)"},
        {"", {"offer.pdf", "terms.pdf"}, {anna, number}, "T90907(offer.pdf|Anna Berg, +49 40 5678)"},
        {"  ", {}, {number}, "T90906(+49 40 5678)"},
        {"Offer", {}, {anna, number, anna, number}, "T90907(Offer|Anna Berg, +49 40 5678, Anna Berg …)"},
        {"Offer", {}, {nobody}, "T220"},
        {"Offer", {}, {}, "T220"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TComposeFormRules::FaxSentText(c.subject, c.documents, c.recipients, text), QString(c.expected))
            << c.expected;
}

TEST(ComposeFormRules, DiscardQuestionOfAFaxInDoubtDoesNotCallItUnsent)
{
    // The flag picks text 90904 instead of 90660.
    EXPECT_EQ(TComposeFormRules::DiscardQuestion(false), 90660);
    EXPECT_EQ(TComposeFormRules::DiscardQuestion(true), 90904);
}
