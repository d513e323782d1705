#pragma once

#include "commons_clients/forms/DialogPresenter.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace qvtest {

// Answers every modal window at once with a prepared result and records what was asked, so tests
// never block on a window. Put it in place with TScopedDialogPresenter.
class FakeDialogPresenter : public IDialogPresenter
{
public:
    struct Shown
    {
        QString kind; // "form", "system" or "modal"
        QString caption;
        QString text;
        QStringList buttonTexts;
        bool question = false;
        TMessageIcon icon = TMessageIcon::None;
        TMessageButtons buttons = TMessageButtons::Ok;
        QString dialogName;
    };

    int answer = 1;
    QList<Shown> shown;
    // Runs as each window is shown, to look at the program's state while it is open.
    std::function<void(const Shown &)> onShow;

    int ShowMessageBoxForm(QWidget *, const QString &caption, const QString &text, const QStringList &buttonTexts,
                           bool question) override
    {
        Shown s;
        s.kind = "form";
        s.caption = caption;
        s.text = text;
        s.buttonTexts = buttonTexts;
        s.question = question;
        shown << s;
        if (onShow)
            onShow(s);
        return answer;
    }

    int ShowSystemMessageBox(QWidget *, const QString &caption, const QString &text, TMessageIcon icon,
                             TMessageButtons buttons) override
    {
        Shown s;
        s.kind = "system";
        s.caption = caption;
        s.text = text;
        s.icon = icon;
        s.buttons = buttons;
        shown << s;
        if (onShow)
            onShow(s);
        return answer;
    }

    int ExecModal(QDialog *dialog) override
    {
        Shown s;
        s.kind = "modal";
        s.dialogName = dialog ? dialog->objectName() : QString();
        shown << s;
        if (onShow)
            onShow(s);
        return answer;
    }
};

} // namespace qvtest
