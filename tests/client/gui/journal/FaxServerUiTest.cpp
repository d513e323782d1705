/*
 * Tests that the default fax server UI sends its question and message boxes through the installed
 * dialog presenter, and that wait windows step out of the way of those boxes. AnsweringPresenter
 * records each system message box with its caption, text, icon and buttons, and returns a settable
 * answer. It can also run a hook at the moment a box is shown, so a test can inspect the screen
 * while the box is up.
 */
#include "client/gui/journal/QtFaxServerUi.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/forms/WaitForm.h"

#include <QApplication>
#include <QPointer>

#include <functional>

#include <gtest/gtest.h>

namespace {

class AnsweringPresenter : public IDialogPresenter
{
public:
    // Only system message boxes are recorded. The form box and ExecModal return 1 and record
    // nothing.
    int ShowMessageBoxForm(QWidget *, const QString &, const QString &, const QStringList &, bool) override
    {
        return 1;
    }
    int ShowSystemMessageBox(QWidget *, const QString &caption, const QString &text, TMessageIcon icon,
                             TMessageButtons buttons) override
    {
        shown.append({caption, text, icon, buttons});
        if (onShow)
            onShow();
        return answer;
    }
    int ExecModal(QDialog *) override { return 1; }

    struct Box
    {
        QString caption, text;
        TMessageIcon icon;
        TMessageButtons buttons;
    };
    QList<Box> shown;
    // With 6 AskYesNo returns true and with 7 false, as the first test shows.
    int answer = 6;
    std::function<void()> onShow;
};

} // namespace

TEST(FaxServerUi, BoxesGoThroughThePresenter)
{
    AnsweringPresenter presenter;
    TScopedDialogPresenter scope(&presenter);
    IFaxServerUi &ui = DefaultFaxServerUi();
    EXPECT_TRUE(ui.AskYesNo(nullptr, "whole mass fax?", "Cancel fax"));
    presenter.answer = 7;
    EXPECT_FALSE(ui.AskYesNo(nullptr, "whole mass fax?", "Cancel fax"));
    ui.ShowMessage(nullptr, "cannot be reached", "Server communication", IFaxServerUi::iconInformation);
    // Two questions and one message make three boxes, with the message at index 2.
    ASSERT_EQ(presenter.shown.size(), 3);
    EXPECT_EQ(presenter.shown[0].caption, "Cancel fax");
    EXPECT_EQ(presenter.shown[0].icon, TMessageIcon::Question);
    EXPECT_EQ(presenter.shown[0].buttons, TMessageButtons::YesNo);
    EXPECT_EQ(presenter.shown[2].text, "cannot be reached");
    EXPECT_EQ(presenter.shown[2].icon, TMessageIcon::Information);
    EXPECT_EQ(presenter.shown[2].buttons, TMessageButtons::Ok);

    ui.ShowWait(nullptr, "Connecting");
    ui.ShowWait(nullptr, "Connecting again"); // replaces the first window
    ui.CloseWait();
    // Closing a second time, with no wait window left, must do no harm.
    ui.CloseWait();
}

// The fax window's "loading" wait window stays on top of every window and covered the fax server's
// box; every wait window steps aside while a box is open and shows again afterwards.
TEST(FaxServerUi, NoWaitWindowCoversItsBoxes)
{
    const auto visibleWaitWindows = [] {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<TWaitForm *>(widget) && widget->isVisible() ? 1 : 0;
        return count;
    };
    AnsweringPresenter presenter;
    TScopedDialogPresenter scope(&presenter);
    QList<int> waitWindowsWithTheBox;
    // The hook samples the count while each box is open, and both boxes must see no wait window
    // visible.
    presenter.onShow = [&] { waitWindowsWithTheBox << visibleWaitWindows(); };
    QPointer<TWaitForm> loading = CreateWaitForm(nullptr, "Loading, please wait...");
    loading->ShowForm(0);
    ASSERT_EQ(visibleWaitWindows(), 1);
    IFaxServerUi &ui = DefaultFaxServerUi();
    ui.ShowMessage(nullptr, "The fax server cannot be reached.", "Server communication", IFaxServerUi::iconInformation);
    EXPECT_TRUE(ui.AskYesNo(nullptr, "whole mass fax?", "Cancel fax"));
    EXPECT_EQ(waitWindowsWithTheBox, QList<int>({0, 0}));
    EXPECT_EQ(visibleWaitWindows(), 1) << "the wait goes on";
    CloseWaitForm(loading);
}
