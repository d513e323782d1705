#pragma once

#include <QString>
#include <QStringList>

class QDialog;
class QMessageBox;
class QWidget;

// Icon of the plain system message box.
enum class TMessageIcon { None, Information, Warning, Error, Question };
// Buttons of the plain system message box.
enum class TMessageButtons { Ok, OkCancel, YesNo, YesNoCancel };

// Every modal window of the program is shown through this interface, so that tests can put a
// presenter in place that answers at once instead of blocking on a window.
//
// Usage: callers normally use the functions of MessageBox.h (ShowStandardMessageBox and friends)
// and ShowModal() below; tests create a TScopedDialogPresenter with their own presenter for the
// duration of a test. Results are TModalResult values: OK 1, Cancel 2, Yes 6, No 7.
class IDialogPresenter
{
public:
    virtual ~IDialogPresenter() = default;

    // The program's own message box (TQuorvaneMessageBoxForm) with 1 to 3 buttons whose texts are
    // given left to right: OK; Yes, No; Yes, No, Cancel. `question` picks the question icon.
    virtual int ShowMessageBoxForm(QWidget *owner, const QString &caption, const QString &text,
                                   const QStringList &buttonTexts, bool question) = 0;

    // The plain system message box with an icon.
    virtual int ShowSystemMessageBox(QWidget *owner, const QString &caption, const QString &text, TMessageIcon icon,
                                     TMessageButtons buttons) = 0;

    // Any other modal window (about box, pickers, editors): runs it and returns its result.
    virtual int ExecModal(QDialog *dialog) = 0;

    // A box that only tells something and waits for nobody (about background work, or at the
    // start): shown, and the caller goes on at once. A box with only an OK button that a job of the
    // queue shows is shown this way too, so that no job's box holds another back.
    virtual void ShowNotice(QWidget *owner, const QString &caption, const QString &text, TMessageIcon icon)
    {
        ShowSystemMessageBox(owner, caption, text, icon, TMessageButtons::Ok);
    }
};

// The property a box carries that is shown without waiting for it (a notice); the test remote
// answers these as it does modal boxes.
inline constexpr char kNoticeProperty[] = "qvNotice";

// Runs a modal dialog's own loop as a nested wait (EventServingWait::TNestedWait): a quit rejects
// it, and nothing its owner holds is freed until it has returned. Every modal loop of the program
// runs through here.
int ExecNested(QDialog &dialog);

// The presenter in use: the real one unless a test has put another in place.
// Sets up the plain system box as the program shows it: caption (the program's name when empty), icon
// (information when none is asked for) and buttons with the words of the language files.
void BuildSystemMessageBox(QMessageBox &box, const QString &caption, const QString &text, TMessageIcon icon,
                           TMessageButtons buttons);

IDialogPresenter &DialogPresenter();

// Runs a modal window through the presenter in use.
int ShowModal(QDialog *dialog);

// Puts a presenter in place for its lifetime and restores the previous one afterwards.
class TScopedDialogPresenter
{
public:
    explicit TScopedDialogPresenter(IDialogPresenter *presenter);
    ~TScopedDialogPresenter();
    TScopedDialogPresenter(const TScopedDialogPresenter &) = delete;
    TScopedDialogPresenter &operator=(const TScopedDialogPresenter &) = delete;

private:
    IDialogPresenter *m_previous;
};
