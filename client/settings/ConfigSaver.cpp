/*
 * Saves the settings window's values. Save compares the values read when the window opened with
 * the values shown now, and it refuses or rejects input before anything is written. It then writes
 * the page groups through the store and asks the controller to re-apply what changed. The per-user
 * copy is always written with the shared-file switch off; an administrator who keeps the shared
 * file on gets a second pass over every page with the switch on. UseIniGuard puts the switch back
 * if a write throws. Compare and TransportMustChange depend only on the two value sets.
 */
#include "client/settings/ConfigSaver.h"

#include "client/compose/SenderList.h"
#include "client/settings/ConfigController.h"
#include "client/settings/ConfigStore.h"
#include "commons_clients/records/SharedTypes.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextHelpers.h"

#include <QDir>

namespace {

// Case is ignored, so "C:/Scan" and "c:/scan" count as the same folder.
bool samePath(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Only the proxy fields; TransportMustChange counts them for the GMail and SMTP kinds, not for
// Exchange.
bool proxyDiffers(const TConfigValues &a, const TConfigValues &b)
{
    return a.proxyHost != b.proxyHost || a.proxyPort != b.proxyPort || a.proxyLogin != b.proxyLogin ||
           a.proxyPassword != b.proxyPassword || a.proxyEnabled != b.proxyEnabled;
}

// Surrounding blanks are ignored: " 443 " passes, while "0", "70000" and "" fail.
bool isPort(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

QString portMessage() { return GetLanguageText(kPortOutOfRangeText); }

// An administrator with the shared file switched on writes every page, so every page is checked;
// otherwise only the pages the user opened are written and checked.
bool writesPage(const TConfigSaveInput &input, TConfigPage page)
{
    const bool allPages = input.shown.isUseIni && input.isAdmin;
    return allPages || input.opened[std::size_t(page)];
}

// Puts the shared-file switch back as it was when a write fails halfway.
class UseIniGuard
{
public:
    UseIniGuard(IConfigStore &store, bool previous) : m_store(store), m_previous(previous) {}
    // Runs only when the scope is left without Release, that is by an exception. A throw from this
    // destructor during unwinding would end the program, so it is swallowed.
    ~UseIniGuard()
    {
        if (m_armed) {
            try {
                m_store.SetIsUseIni(m_previous);
            } catch (...) {
                // the write failure that brought us here is reported instead
            }
        }
    }
    // Called after every write has succeeded, so the switch keeps the value the writes left.
    void Release() { m_armed = false; }

private:
    IConfigStore &m_store;
    bool m_previous;
    bool m_armed = true;
};

} // namespace

bool TConfigSaver::TransportMustChange(const TConfigValues &stored, const TConfigValues &shown)
{
    if (stored.accountType != shown.accountType)
        return true;
    // Only the fields of the shown kind count. For example, a changed Exchange password while
    // GMail is shown returns false.
    switch (shown.accountType) {
    case GMailConnection:
        return stored.gmailLogin != shown.gmailLogin || stored.gmailRefreshToken != shown.gmailRefreshToken ||
               proxyDiffers(stored, shown);
    case ExchangeConnection:
        return stored.exchangeLogin != shown.exchangeLogin || stored.exchangePassword != shown.exchangePassword ||
               stored.exchangeUrl != shown.exchangeUrl || stored.exchangeIsOffice365 != shown.exchangeIsOffice365 ||
               stored.exchangeRefreshToken != shown.exchangeRefreshToken;
    case SMTPConnection:
        return stored.smtpLogin != shown.smtpLogin || stored.smtpPassword != shown.smtpPassword ||
               stored.smtpHost != shown.smtpHost || stored.smtpPort != shown.smtpPort ||
               stored.smtpSSLEnabled != shown.smtpSSLEnabled ||
               stored.smtpAuthenticationEnabled != shown.smtpAuthenticationEnabled || proxyDiffers(stored, shown);
    // Other kinds never ask for a new transport unless the kind itself changed.
    default:
        return false;
    }
}

TConfigChanges TConfigSaver::Compare(const TConfigValues &stored, const TConfigValues &shown, bool addressBookOpened)
{
    TConfigChanges c;
    c.transport = TransportMustChange(stored, shown);
    c.accountKind = stored.accountType != shown.accountType;
    c.cacheInterval = stored.cacheInterval != shown.cacheInterval;
    c.cacheChoice = stored.cacheEnabled != shown.cacheEnabled;
    // The selection is compared only when the Address book page was opened; otherwise it is not
    // looked at.
    c.addressBooks = addressBookOpened && !samePath(stored.selectedAddressBooks, shown.selectedAddressBooks);
    c.dithering = stored.printerDitherings != shown.printerDitherings;
    // Any of the three scan values triggers a scan engine re-init, even a folder change while the
    // engine stays off.
    c.scanEngine = stored.scanEngineEnabled != shown.scanEngineEnabled || !samePath(stored.scanDir, shown.scanDir) ||
                   !samePath(stored.errorDir, shown.errorDir);
    return c;
}

bool TConfigSaver::Validate(const TConfigSaveInput &input, TConfigInputError &error)
{
    const TConfigValues &v = input.shown;
    // Fills the page, the control's object name and the port text, and returns false so that each
    // check can return the call directly.
    auto fail = [&error](TConfigPage page, const char *field) {
        error.page = page;
        error.field = QString::fromLatin1(field);
        error.message = portMessage();
        return false;
    };
    // The server port is checked only with TCP/IP on; otherwise WritePages skips a bad port
    // instead of failing.
    if (writesPage(input, TConfigPage::Server) && v.isIP && !isPort(v.serverPort))
        return fail(TConfigPage::Server, "edlFaxServerPort");
    if (writesPage(input, TConfigPage::Account)) {
        // Exchange has no proxy here, so only GMail and SMTP proxies are checked.
        const bool proxied = v.accountType == GMailConnection || v.accountType == SMTPConnection;
        // A blank SMTP port is allowed; only a non-blank value must be a port.
        if (v.accountType == SMTPConnection && !v.smtpPort.trimmed().isEmpty() && !isPort(v.smtpPort))
            return fail(TConfigPage::Account, "edSMTPPort");
        if (proxied && v.proxyEnabled && !isPort(v.proxyPort))
            return fail(TConfigPage::Account, "edProxyPort");
        if (v.accountType == SMTPConnection && v.smtpAuthenticationEnabled &&
            (v.smtpLogin.isEmpty() || v.smtpPassword.isEmpty())) {
            // Reuses fail for the page and field, then replaces the port text with the credentials
            // text. When both fields are empty, the login is named.
            fail(TConfigPage::Account, v.smtpLogin.isEmpty() ? "edSMTPLogin" : "edSMTPPassword");
            error.message = GetLanguageText(kSmtpCredentialsMissingText);
            return false;
        }
    }
    return true;
}

TConfigSaveResult TConfigSaver::Save(const TConfigSaveInput &input, TConfigInputError &error)
{
    const TConfigChanges changes =
        Compare(input.stored, input.shown, input.opened[std::size_t(TConfigPage::AddressBook)]);
    // Checked before validation so that nothing is written. A change of credentials within the
    // same kind is not refused here.
    if (changes.accountKind && m_controller.ComposeFormOpen()) {
        m_controller.ShowMessage(GetLanguageText(kAccountKindWaitsText), GetLanguageText(218),
                                 TClientMessageIcon::Error);
        return TConfigSaveResult::Refused;
    }
    // Validation precedes every write, so InvalidInput leaves the store untouched.
    if (!Validate(input, error))
        return TConfigSaveResult::InvalidInput;

    // The switch as it was when the window opened; the guard restores it if any write below
    // throws.
    const bool previousUseIni = input.stored.isUseIni;
    {
        UseIniGuard guard(m_store, previousUseIni);
        // The first pass always writes the opened pages with the shared file off.
        m_store.SetIsUseIni(false);
        WritePages(input, false);
        // A non-administrator cannot change the switch: it goes back on only if it was on before,
        // whatever the shown value.
        if (previousUseIni && !input.isAdmin)
            m_store.SetIsUseIni(true);
        // Only here does an administrator's choice take effect. If it is on, every page is written
        // again with the switch on; if it is off, the switch stays off after the first pass.
        if (input.shown.isUseIni && input.isAdmin) {
            m_store.SetIsUseIni(true);
            WritePages(input, true);
        }
        guard.Release();
    }

    // A changed dithering re-initialises the printer without error messages.
    if (changes.dithering)
        m_controller.PrinterInit(false);
    // A transport change takes precedence: a cache change saved together with it causes no
    // LoadDataForCache or ChangeCacheInterval call.
    if (changes.transport) {
        TErrorObject transportError;
        // Another kind of account rebuilds the transport; new credentials of the same kind only
        // sign in again.
        const bool ok = changes.accountKind ? m_controller.ChangeTransport(transportError)
                                            : m_controller.RenewSignIn(transportError);
        // A failure is only shown; the values are already written and the result is still Saved.
        if (!ok)
            m_controller.ShowMessage(transportError.FErrorMessage, GetLanguageText(218), TClientMessageIcon::Error);
    } else if (changes.addressBooks || changes.cacheChoice) {
        // A changed book selection or cache switch reloads the data with the interval. An interval
        // change alone goes to ChangeCacheInterval.
        m_controller.LoadDataForCache(input.shown.cacheEnabled, CacheIntervalToMs(input.shown.cacheInterval));
    } else if (changes.cacheInterval) {
        m_controller.ChangeCacheInterval(CacheIntervalToMs(input.shown.cacheInterval));
    }
    // Language and menu shortcuts are re-applied on every save, changed or not.
    m_controller.ApplyLanguage(input.shown.language);
    m_controller.SetSystemMenuShortcuts();
    if (changes.scanEngine)
        m_controller.ScanEngineInit();
    // The warning follows every save while a compose or viewer window is open, whether or not
    // anything changed.
    if (m_controller.AnyFormOpen())
        m_controller.ShowMessage(GetLanguageText(kNewWindowsOnlyText), GetLanguageText(263),
                                 TClientMessageIcon::Warning);
    return TConfigSaveResult::Saved;
}

void TConfigSaver::WritePages(const TConfigSaveInput &input, bool allPages)
{
    const TConfigValues &v = input.shown;
    // In Save's first pass allPages is false, so only opened pages are written; true overrides the
    // opened flags.
    auto page = [&](TConfigPage p) { return allPages || input.opened[std::size_t(p)]; };
    auto write = [this](TSettingKey key, const QVariant &value) { m_store.Write(key, value); };

    if (page(TConfigPage::System)) {
        // While the system temp folder is in use, the typed folder is not stored; otherwise it is
        // written only when IsPathChanged reports a difference.
        if (!v.isUseSystemTemp && IsPathChanged(m_store.Read(skTempFolder).toString(), v.tempFolder))
            write(skTempFolder, v.tempFolder);
        write(skIsUseSystemTemp, v.isUseSystemTemp);
        write(skLanguage, v.language);
        write(skAutostart, v.autostart);
        // The Run entry is registered or removed on every write of the System page, not only when
        // the choice changed.
        if (v.autostart)
            m_store.RegisterAutostart();
        else
            m_store.UnregisterAutostart();
        write(skStartWithGroupWise, v.startWithGroupWise);
        write(skCloseWithGroupWise, v.closeWithGroupWise);
        // the file manager's entries, made again each time so that they follow the program
        m_store.SetShellContextMenu(v.shortcutContextMenu);
        write(skShortcutContextMenu, v.shortcutContextMenu);
        m_store.SetShellSendTo(v.shortcutSendTo);
        write(skShortcutSendTo, v.shortcutSendTo);
        write(skNewFaxOption, v.newFaxOption);
    }
    if (page(TConfigPage::Account)) {
        // Every kind's fields are written, whichever kind is shown.
        write(skAccountType, v.accountType);
        write(skGMailLogin, v.gmailLogin);
        write(skGMailRefreshToken, v.gmailRefreshToken);
        write(skProxyHost, v.proxyHost);
        write(skProxyPort, v.proxyPort);
        write(skProxyLogin, v.proxyLogin);
        write(skProxyPassword, v.proxyPassword);
        write(skProxyEnabled, v.proxyEnabled);
        write(skSMTPHost, v.smtpHost);
        // Trimmed, like the text that Validate checked.
        write(skSMTPPort, v.smtpPort.trimmed());
        write(skSMTPSenderEmail, v.smtpSenderEmail);
        write(skSMTPLogin, v.smtpLogin);
        write(skSMTPPassword, v.smtpPassword);
        write(skSMTPSSLEnabled, v.smtpSSLEnabled);
        write(skSMTPAuthenticationEnabled, v.smtpAuthenticationEnabled);
        write(skExchangeLogin, v.exchangeLogin);
        write(skExchangePassword, v.exchangePassword);
        write(skExchangeUrl, v.exchangeUrl);
        write(skExchangeRefreshToken, v.exchangeRefreshToken);
        write(skExchangeIsOffice365, v.exchangeIsOffice365);
        write(skUseLongEmailRecipientFormat, v.useLongEmailRecipientFormat);
        write(skBrowseFaxes, v.browseFaxes);
        write(skUseProxyUsers, v.useProxyUsers);
    }
    if (page(TConfigPage::Printer)) {
        write(skSendQualitaet, v.sendQualitaet);
        write(skPrinterDitherings, v.printerDitherings);
        write(skPDFCreatorPrinterDitherings, v.pdfCreatorPrinterDitherings);
        write(skFaxprinter, v.faxprinter);
    }
    if (page(TConfigPage::Server)) {
        write(skFaxserver, v.faxserver);
        write(skSendStatusMailWhenOK, v.sendStatusMailWhenOK);
        write(skSendStatusMailWhenOK_PDF, v.sendStatusMailWhenOKPdf);
        write(skSendStatusMailWhenError, v.sendStatusMailWhenError);
        write(skServerIP, v.serverIP);
        // without TCP/IP the port field may be left as it is; it is only stored when it is one
        bool ok = false;
        const int port = v.serverPort.trimmed().toInt(&ok);
        if (ok && port >= 1 && port <= 65535)
            write(skServerPort, port);
        write(skIsIP, v.isIP);
        // the default folder shown while none is stored depends on where the program runs: it is no
        // choice of the user's and is not stored
        const QString stored = m_store.Read(skSharedFolder).toString();
        // Example: nothing stored, default "C:/Fax/Templates", shown "C:/Fax/Templates/".
        // cleanPath makes the two equal, so keptDefault is true and nothing is written.
        const bool keptDefault = stored.trimmed().isEmpty() && !v.defaultSharedFolder.isEmpty() &&
                                 QDir::cleanPath(v.defaultSharedFolder) == QDir::cleanPath(v.sharedFolder.trimmed());
        if (!keptDefault && IsPathChanged(stored, v.sharedFolder))
            write(skSharedFolder, v.sharedFolder);
    }
    if (page(TConfigPage::Profiles)) {
        write(skSenderCompany, v.senderCompany);
        write(skSenderTelephone, v.senderTelephone);
        write(skSenderFax, v.senderFax);
        write(skSenderName, v.senderName.trimmed());
        // Profiles are stored only when the window loaded them, with the selected position passed
        // along.
        if (input.profiles)
            input.profiles->Store(m_profileWriter, input.selectedProfile);
        // An empty optional, meaning nothing was chosen, leaves the stored template id as it is.
        if (v.defaultTemplateClient)
            write(skDefaultTemplateClient, *v.defaultTemplateClient);
        if (v.defaultEnclosuTemplate)
            write(skDefaultEnclosuTemplate, *v.defaultEnclosuTemplate);
    }
    if (page(TConfigPage::AddressBook)) {
        // The selection is kept per mailbox. It is skipped in the all-pages pass unless the page
        // was really opened, and it is also skipped when no owner address is known.
        if (input.opened[std::size_t(TConfigPage::AddressBook)] && !input.ownerEmail.isEmpty())
            m_store.SetSelectedAddressBooks(input.ownerEmail, v.selectedAddressBooks);
        write(skCacheEnabled, v.cacheEnabled);
        write(skCacheInterval, v.cacheInterval);
    }
    if (page(TConfigPage::ScanEngine)) {
        write(skScanEngineEnabled, v.scanEngineEnabled);
        // With the engine off, both folders keep their stored values.
        if (v.scanEngineEnabled) {
            if (IsPathChanged(m_store.Read(skScanDir).toString(), v.scanDir))
                write(skScanDir, v.scanDir);
            if (IsPathChanged(m_store.Read(skErrorDir).toString(), v.errorDir))
                write(skErrorDir, v.errorDir);
        }
    }
    if (page(TConfigPage::NewFax)) {
        write(skFaxBodyTextStyle, v.faxBodyTextStyle);
        write(skCanEditSenderInfo, v.canEditSenderInfo);
    }
}
