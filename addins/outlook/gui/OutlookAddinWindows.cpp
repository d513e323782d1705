/*
 * Shows messages and one wait window at a time. Showing a new wait window first closes the one
 * tracked in m_waitForm.
 */
#include "addins/outlook/gui/OutlookAddinWindows.h"

#include "commons_clients/forms/messagebox/MessageBox.h"

void TOutlookAddinWindows::ShowMessage(const QString &text)
{
    ShowSystemMessageBox(nullptr, QString(), text, TMessageIcon::None);
}

void TOutlookAddinWindows::ShowWaitWindow(const QString &text)
{
    CloseWaitForm(m_waitForm);
    m_waitForm = CreateWaitForm(nullptr, text);
    m_waitForm->ShowForm(0);
}
