/*
 * Passes each saving step of the settings window on to the program's controller, so a missing
 * controller yields false or no action instead of a crash. Messages are shown through the shared
 * system message box over the owner widget.
 */
#include "client/gui/settings/ControllerConfigTarget.h"

#include "client/core/FaxClientController.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/texts/LanguageTexts.h"

bool TControllerConfigTarget::ComposeFormOpen()
{
    // Only open fax forms count here; AnyFormOpen also counts viewer forms, so a viewer alone
    // makes AnyFormOpen true but this false.
    return m_controller && m_controller->FormCollection().OpenFaxFormsCount() > 0;
}

bool TControllerConfigTarget::AnyFormOpen()
{
    return m_controller && (m_controller->FormCollection().OpenFaxFormsCount() > 0 ||
                            m_controller->FormCollection().OpenViewerFormsCount() > 0);
}

bool TControllerConfigTarget::ChangeTransport(TErrorObject &error)
{
    // The && short-circuits: with no controller the result is false and error is left untouched.
    return m_controller && m_controller->ChangeTransport(error);
}

bool TControllerConfigTarget::RenewSignIn(TErrorObject &error)
{
    return m_controller && m_controller->RenewSignIn(error);
}

void TControllerConfigTarget::LoadDataForCache(bool cacheEnabled, qint64 intervalMs)
{
    if (m_controller)
        m_controller->LoadDataForCache(cacheEnabled, intervalMs);
}

void TControllerConfigTarget::ChangeCacheInterval(qint64 intervalMs)
{
    if (m_controller)
        m_controller->ChangeCacheInterval(intervalMs);
}

bool TControllerConfigTarget::PrinterInit(bool enableErrorMessages)
{
    return m_controller && m_controller->PrinterInit(enableErrorMessages);
}

void TControllerConfigTarget::ApplyLanguage(const QString &language)
{
    // The language is loaded even when there is no controller; only DesignLanguage needs one.
    LoadLanguage(language);
    if (m_controller)
        m_controller->DesignLanguage();
}

void TControllerConfigTarget::SetSystemMenuShortcuts()
{
    if (m_controller)
        m_controller->SetSystemMenuShortcuts();
}

void TControllerConfigTarget::ScanEngineInit()
{
    if (m_controller)
        m_controller->ScanEngineInit();
}

void TControllerConfigTarget::ShowMessage(const QString &text, const QString &caption, TClientMessageIcon icon)
{
    // Error and Warning map to their own icons; every other value is shown as Information.
    const TMessageIcon shown = icon == TClientMessageIcon::Error     ? TMessageIcon::Error
                               : icon == TClientMessageIcon::Warning ? TMessageIcon::Warning
                                                                     : TMessageIcon::Information;
    ShowSystemMessageBox(m_owner, caption, text, shown);
}
