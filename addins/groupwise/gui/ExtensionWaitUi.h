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

    // Part of loading the extension into a program with windows: its commands show this window.
    static void Install();

private:
    QPointer<TWaitForm> m_form;
};
