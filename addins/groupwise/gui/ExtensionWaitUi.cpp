/*
 * Shows one wait window at a time by closing any previous form before creating the next. Install
 * replaces the shared services' ui with a new instance.
 */
#include "addins/groupwise/gui/ExtensionWaitUi.h"

void TExtensionWaitUi::ShowWaitWindow(const QString &text, int timeoutSeconds)
{
    CloseWaitForm(m_form);
    m_form = CreateWaitForm(nullptr, text);
    m_form->ShowForm(timeoutSeconds);
}

void TExtensionWaitUi::Install() { Extension().ui = std::make_shared<TExtensionWaitUi>(); }
