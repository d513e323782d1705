/*
 * Implements the add-in's message boxes and its mail-merge window. Both message calls hand the
 * text to the shared system message box with no owner window. Opening a mail-merge window first
 * tries to close the current one. A window still sending is not deleted; the guarded pointer just
 * moves on to the new window.
 */
#include "addins/word/gui/WordAddinWindows.h"

#include "addins/word/gui/MailMergeForm.h"
#include "commons_clients/forms/messagebox/MessageBox.h"

#include <QApplication>

TWordAddinWindows::~TWordAddinWindows() { CloseMailMergeForm(); }

void TWordAddinWindows::ShowMessage(const QString &text)
{
    ShowSystemMessageBox(nullptr, QString(), text, TMessageIcon::None);
}

void TWordAddinWindows::ShowMessageBox(const QString &text, const QString &caption)
{
    ShowSystemMessageBox(nullptr, caption, text, TMessageIcon::None, TMessageButtons::Ok);
}

void TWordAddinWindows::CloseMailMergeForm()
{
    // A form whose run still hands jobs over stays; it is left to close itself.
    if (_mailMergeForm && !_mailMergeForm->IsSending())
        delete _mailMergeForm;
}

void TWordAddinWindows::OpenMailMergeForm(IWordHost &host, const QStringList &fieldNames)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs under the wait cursor; deleting the old form sets the guarded pointer to null, so
    // MailMergeForm() never returns a deleted form.
    CloseMailMergeForm();
    auto *form = new TMailMergeForm(host);
    _mailMergeForm = form;
    form->SetFieldNames(fieldNames);
    form->FormShow();
    form->show();
    QApplication::restoreOverrideCursor();
}
