#pragma once

#include "addins/outlook/OutlookAddinUi.h"
#include "commons_clients/forms/WaitForm.h"

#include <QPointer>

// The Outlook add-in's message box and the wait window of a running command (without owner,
// centred on the screen).
class TOutlookAddinWindows : public IOutlookAddinUi
{
public:
    ~TOutlookAddinWindows() override { CloseWaitWindow(); }
    void ShowMessage(const QString &text) override;
    void ShowWaitWindow(const QString &text) override;
    void CloseWaitWindow() override { CloseWaitForm(m_waitForm); }

private:
    QPointer<TWaitForm> m_waitForm;
};
