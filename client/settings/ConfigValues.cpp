/*
 * Reads every value the settings window edits from the store into a TConfigValues, turning each
 * stored QVariant into text, a flag or a number through three small lambdas. The shared-file
 * switch comes from GetIsUseIni rather than a catalogue key. The address-book selection is not
 * read, so it stays empty. Missing values become whatever the QVariant conversions give: empty
 * text, false or 0.
 */
#include "client/settings/ConfigValues.h"

#include "client/settings/ConfigStore.h"
#include "commons_clients/system/FolderHelpers.h"

TConfigValues LoadConfigValues(IConfigStore &store)
{
    auto str = [&store](TSettingKey key) { return store.Read(key).toString(); };
    auto flag = [&store](TSettingKey key) { return store.Read(key).toBool(); };
    auto number = [&store](TSettingKey key) { return store.Read(key).toInt(); };

    TConfigValues v;
    v.language = str(skLanguage);
    v.isUseIni = store.GetIsUseIni();
    v.autostart = flag(skAutostart);
    v.startWithGroupWise = flag(skStartWithGroupWise);
    v.closeWithGroupWise = flag(skCloseWithGroupWise);
    v.isUseSystemTemp = flag(skIsUseSystemTemp);
    v.tempFolder = str(skTempFolder);
    v.newFaxOption = number(skNewFaxOption);
    v.shortcutContextMenu = flag(skShortcutContextMenu);
    v.shortcutSendTo = flag(skShortcutSendTo);

    v.accountType = number(skAccountType);
    v.gmailLogin = str(skGMailLogin);
    v.gmailRefreshToken = str(skGMailRefreshToken);
    v.proxyEnabled = flag(skProxyEnabled);
    v.proxyHost = str(skProxyHost);
    v.proxyPort = str(skProxyPort);
    v.proxyLogin = str(skProxyLogin);
    v.proxyPassword = str(skProxyPassword);
    v.smtpHost = str(skSMTPHost);
    v.smtpPort = str(skSMTPPort);
    v.smtpSenderEmail = str(skSMTPSenderEmail);
    v.smtpLogin = str(skSMTPLogin);
    v.smtpPassword = str(skSMTPPassword);
    v.smtpSSLEnabled = flag(skSMTPSSLEnabled);
    v.smtpAuthenticationEnabled = flag(skSMTPAuthenticationEnabled);
    v.exchangeLogin = str(skExchangeLogin);
    v.exchangePassword = str(skExchangePassword);
    v.exchangeUrl = str(skExchangeUrl);
    v.exchangeRefreshToken = str(skExchangeRefreshToken);
    v.exchangeIsOffice365 = flag(skExchangeIsOffice365);
    v.useLongEmailRecipientFormat = flag(skUseLongEmailRecipientFormat);
    v.browseFaxes = flag(skBrowseFaxes);
    v.useProxyUsers = flag(skUseProxyUsers);

    v.faxprinter = str(skFaxprinter);
    v.sendQualitaet = number(skSendQualitaet);
    v.printerDitherings = number(skPrinterDitherings);
    v.pdfCreatorPrinterDitherings = number(skPDFCreatorPrinterDitherings);

    v.faxserver = str(skFaxserver);
    v.sendStatusMailWhenOK = flag(skSendStatusMailWhenOK);
    v.sendStatusMailWhenOKPdf = flag(skSendStatusMailWhenOK_PDF);
    v.sendStatusMailWhenError = flag(skSendStatusMailWhenError);
    v.isIP = flag(skIsIP);
    v.serverIP = str(skServerIP);
    // The port is stored as a number and shown as text. A missing value shows as "0", which
    // Validate rejects while TCP/IP is on.
    v.serverPort = QString::number(number(skServerPort));
    v.sharedFolder = str(skSharedFolder);
    // Always filled, so that WritePages can tell an untouched default apart from a folder the user
    // chose.
    v.defaultSharedFolder = DefaultTemplatesFolder();
    // A blank or whitespace-only stored folder shows the default; if it is saved unchanged,
    // WritePages leaves it unstored.
    if (v.sharedFolder.trimmed().isEmpty())
        v.sharedFolder = v.defaultSharedFolder;

    v.senderName = str(skSenderName);
    v.senderCompany = str(skSenderCompany);
    v.senderTelephone = str(skSenderTelephone);
    v.senderFax = str(skSenderFax);
    // Always set, so a missing template id loads as 0, not as an empty optional.
    v.defaultTemplateClient = number(skDefaultTemplateClient);
    v.defaultEnclosuTemplate = number(skDefaultEnclosuTemplate);

    v.cacheEnabled = flag(skCacheEnabled);
    v.cacheInterval = number(skCacheInterval);

    v.scanEngineEnabled = flag(skScanEngineEnabled);
    v.scanDir = str(skScanDir);
    v.errorDir = str(skErrorDir);

    v.faxBodyTextStyle = number(skFaxBodyTextStyle);
    v.canEditSenderInfo = flag(skCanEditSenderInfo);
    return v;
}
