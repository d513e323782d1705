#include "client/compose/ComposeFormRules.h"

#include <gtest/gtest.h>

TEST(ComposeFormRules, PlaceholderCountsAsEmpty)
{
    EXPECT_EQ(TComposeFormRules::FieldText("Subject", "subject"), "");
    EXPECT_EQ(TComposeFormRules::FieldText("My subject", "Subject"), "My subject");
    EXPECT_EQ(TComposeFormRules::FieldText("", "Subject"), "");
}

TEST(ComposeFormRules, ActionsAndCloseQuestion)
{
    EXPECT_FALSE(TComposeFormRules::CanSend(0, 3, 1));
    EXPECT_TRUE(TComposeFormRules::CanSend(1, -5, 0));
    EXPECT_FALSE(TComposeFormRules::CanSend(1, -4, 0));
    EXPECT_TRUE(TComposeFormRules::CanSend(1, -4, 1));

    using R = TComposeFormRules;
    const struct
    {
        bool dialogs, modified;
        TTypeOfConnection connection;
        bool shuttingDown;
        R::CloseQuestion expected;
    } cases[] = {
        {true, true, GWConnection, false, R::AskYesNoCancel},   {true, true, GWConnection, true, R::AskYesNo},
        {true, true, ExchangeConnection, false, R::NoQuestion}, {true, true, SMTPConnection, false, R::NoQuestion},
        {true, false, GWConnection, false, R::NoQuestion},      {false, true, GWConnection, false, R::NoQuestion},
    };
    for (const auto &c : cases)
        EXPECT_EQ(R::CloseQuestionFor(c.dialogs, c.modified, c.connection, c.shuttingDown), c.expected);
}

TEST(ComposeFormRules, WindowPlaceStacksAndStaysOnScreen)
{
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
