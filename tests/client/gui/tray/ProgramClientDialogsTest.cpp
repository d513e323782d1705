#include "client/gui/tray/ProgramClientDialogs.h"

#include "commons_clients/forms/WaitForm.h"
#include "tests/common/FakeDialogPresenter.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

int visibleWaitWindows()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<TWaitForm *>(widget) && widget->isVisible() ? 1 : 0;
    return count;
}

// The wait window stays on top of every window: a box shown while it is up (the start's or a new
// fax's "could not connect") lay under it, half hidden. It steps aside while the box is open and
// the wait goes on afterwards.
TEST(ProgramClientDialogs, ABoxDuringAWaitIsNotUnderTheWaitWindow)
{
    qvtest::FakeDialogPresenter presenter;
    QList<int> waitWindowsWithTheBox;
    presenter.onShow = [&](const auto &) { waitWindowsWithTheBox << visibleWaitWindows(); };
    const TScopedDialogPresenter scoped(&presenter);
    TProgramClientDialogs dialogs;

    dialogs.ShowWait("Loading, please wait...");
    ASSERT_EQ(visibleWaitWindows(), 1);
    dialogs.ShowMessage("The connection could not be established.", "Error", TClientMessageIcon::Error);
    EXPECT_EQ(visibleWaitWindows(), 1);
    dialogs.CloseWait();
    EXPECT_EQ(visibleWaitWindows(), 0);
    dialogs.ShowMessage("Without a wait", "Error", TClientMessageIcon::Error);
    EXPECT_EQ(visibleWaitWindows(), 0);

    ASSERT_EQ(presenter.shown.size(), 2);
    EXPECT_EQ(presenter.shown[0].text, "The connection could not be established.");
    EXPECT_EQ(waitWindowsWithTheBox, QList<int>({0, 0}));
}

} // namespace
