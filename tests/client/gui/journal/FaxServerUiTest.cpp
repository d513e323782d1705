#include "client/gui/journal/QtFaxServerUi.h"
#include "commons_clients/forms/DialogPresenter.h"

#include <gtest/gtest.h>

namespace {

class AnsweringPresenter : public IDialogPresenter
{
public:
    int ShowMessageBoxForm(QWidget *, const QString &, const QString &, const QStringList &, bool) override
    {
        return 1;
    }
    int ShowSystemMessageBox(QWidget *, const QString &caption, const QString &text, TMessageIcon icon,
                             TMessageButtons buttons) override
    {
        shown.append({caption, text, icon, buttons});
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
    int answer = 6;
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
    ui.CloseWait();
}
