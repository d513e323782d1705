/*
 * Sends every modal window and notice through a presenter that can be replaced. Function-local
 * statics hold the real window presenter and a pointer to the one in use, which
 * TScopedDialogPresenter swaps and restores. The real presenter builds the box. A box with only OK
 * (or one button) shown from a job of the queue appears as a notice, and the caller gets mrOk at
 * once. Any other box runs through ExecNested, is deleted afterwards, and its answer is mapped to
 * a result code.
 */
#include "commons_clients/forms/DialogPresenter.h"

#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/forms/messagebox/QuorvaneMessageBoxForm.h"
#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/system/JobQueue.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

int ExecNested(QDialog &dialog)
{
    // The guard turns null if the dialog is destroyed, so the quit callback never calls done() on
    // a freed dialog.
    const QPointer<QDialog> guard(&dialog);
    // Ended as rejected, whatever the dialog's own rule for Escape or its close button says.
    const EventServingWait::TNestedWait nested([guard] {
        if (guard)
            guard->done(QDialog::Rejected);
    });
    return dialog.exec();
}

namespace {

// Shows the real windows.
class TWindowDialogPresenter : public IDialogPresenter
{
public:
    int ShowMessageBoxForm(QWidget *owner, const QString &caption, const QString &text, const QStringList &buttonTexts,
                           bool question) override
    {
        QPointer<TQuorvaneMessageBoxForm> form =
            new TQuorvaneMessageBoxForm(owner, MessageBoxCaption(caption), text, buttonTexts, question);
        // A box with one button or none, inside a job, does not block the job. The answer is mrOk
        // whatever the user later does.
        if (buttonTexts.size() <= 1 && TJobQueue::Instance().InBackgroundJob()) {
            showNotice(*form);
            return mrOk;
        }
        // The form is kept alive after it closes so exec can return its result. It is deleted
        // explicitly once the loop ends.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->raise();
        const int result = ExecNested(*form);
        // If the form was already destroyed, data() is null and the delete does nothing.
        delete form.data();
        return result;
    }

    int ShowSystemMessageBox(QWidget *owner, const QString &caption, const QString &text, TMessageIcon icon,
                             TMessageButtons buttons) override
    {
        // the owner may go away while the box is open and takes the box along
        QPointer<QMessageBox> box = new QMessageBox(owner);
        BuildSystemMessageBox(*box, caption, text, icon, buttons);
        if (buttons == TMessageButtons::Ok && TJobQueue::Instance().InBackgroundJob()) {
            showNotice(*box);
            return mrOk;
        }
        // The return value is ignored, and the answer is read from the clicked button instead.
        ExecNested(*box);
        // Starting from Cancel means a box that was destroyed, or closed without a button, answers
        // mrCancel.
        QMessageBox::StandardButton answer = QMessageBox::Cancel;
        if (box) {
            if (QAbstractButton *clicked = box->clickedButton())
                answer = box->standardButton(clicked);
            delete box.data();
        }
        switch (answer) {
        case QMessageBox::Ok:
            return mrOk;
        case QMessageBox::Yes:
            return mrYes;
        case QMessageBox::No:
            return mrNo;
        default:
            return mrCancel;
        }
    }

    // A null dialog gives mrNone and shows nothing.
    int ExecModal(QDialog *dialog) override { return dialog ? ExecNested(*dialog) : mrNone; }

    void ShowNotice(QWidget *owner, const QString &caption, const QString &text, TMessageIcon icon) override
    {
        // The box is not deleted here: showNotice sets it to delete on close, or deletes it later
        // when a quit is under way.
        auto *box = new QMessageBox(owner);
        BuildSystemMessageBox(*box, caption, text, icon, TMessageButtons::Ok);
        showNotice(*box);
    }

private:
    // Shown without waiting for it; nothing is shown once the program quits.
    static void showNotice(QDialog &box)
    {
        // With delete on close, the notice frees itself once it is dismissed, because no caller
        // keeps a pointer to it.
        box.setAttribute(Qt::WA_DeleteOnClose);
        if (EventServingWait::Cancelled()) {
            box.deleteLater();
            return;
        }
        box.setWindowModality(Qt::NonModal);
        box.setProperty(kNoticeProperty, true);
        // An object name the caller already set is kept.
        if (box.objectName().isEmpty())
            box.setObjectName(QStringLiteral("NoticeBox"));
        box.show();
        box.raise();
    }
};

// Returns a reference to the pointer itself so TScopedDialogPresenter can overwrite and restore
// it. Both statics are built on the first call.
IDialogPresenter *&current()
{
    static TWindowDialogPresenter windows;
    static IDialogPresenter *presenter = &windows;
    return presenter;
}

} // namespace

void BuildSystemMessageBox(QMessageBox &box, const QString &caption, const QString &text, TMessageIcon icon,
                           TMessageButtons buttons)
{
    box.setWindowTitle(MessageBoxCaption(caption));
    box.setText(text);
    switch (icon) {
    case TMessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case TMessageIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMessageIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMessageIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case TMessageIcon::None: // every box shows what kind of message it brings
        box.setIcon(QMessageBox::Information);
        break;
    }
    switch (buttons) {
    case TMessageButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case TMessageButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case TMessageButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case TMessageButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // the buttons speak the program's language, not Qt's
    const std::pair<QMessageBox::StandardButton, int> words[] = {
        {QMessageBox::Ok, 44}, {QMessageBox::Yes, 42}, {QMessageBox::No, 43}, {QMessageBox::Cancel, 3}};
    // A button missing from this box is skipped. An empty language text keeps the word Qt gave the
    // button.
    for (const auto &[button, number] : words)
        if (QAbstractButton *b = box.button(button); b && !GetLanguageText(number).isEmpty())
            b->setText(GetLanguageText(number));
}

IDialogPresenter &DialogPresenter() { return *current(); }

int ShowModal(QDialog *dialog) { return DialogPresenter().ExecModal(dialog); }

// A null presenter leaves the current one in place. The destructor then restores the same pointer.
TScopedDialogPresenter::TScopedDialogPresenter(IDialogPresenter *presenter) : m_previous(current())
{
    if (presenter)
        current() = presenter;
}

// Scopes must end in the reverse order of their creation. If an outer scope ends first, the inner
// one later puts the outer presenter back.
TScopedDialogPresenter::~TScopedDialogPresenter() { current() = m_previous; }
