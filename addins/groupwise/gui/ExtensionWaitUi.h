#pragma once

#include "addins/groupwise/ExtensionServices.h"
#include "commons_clients/forms/WaitForm.h"

#include <QPointer>

// The wait window of a running extension command: the program's wait window without owner.
class TExtensionWaitUi : public IExtensionUi
{
public:
    ~TExtensionWaitUi() override { CloseWaitWindow(); }
    void ShowWaitWindow(const QString &text, int timeoutSeconds) override;
    void CloseWaitWindow() override { CloseWaitForm(m_form); }

private:
    QPointer<TWaitForm> m_form;
};
