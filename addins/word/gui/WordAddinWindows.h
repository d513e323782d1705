/*
 * Declares the add-in's message boxes and the mail-merge window it opens and closes for the host.
 */
#pragma once

#include "addins/word/WordAddinUi.h"

#include <QPointer>

class TMailMergeForm;

// The Word add-in's boxes and its one mail-merge window.
class TWordAddinWindows : public IWordAddinUi
{
public:
    ~TWordAddinWindows() override;
    void ShowMessage(const QString &text) override;
    void ShowMessageBox(const QString &text, const QString &caption) override;
    void OpenMailMergeForm(IWordHost &host, const QStringList &fieldNames) override;
    void CloseMailMergeForm() override;
    TMailMergeForm *MailMergeForm() const { return _mailMergeForm; }

private:
    // Guarded pointer: it reads as null once the form is deleted, whether by this class or by the
    // form itself.
    QPointer<TMailMergeForm> _mailMergeForm;
};
