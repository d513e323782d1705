#pragma once

#include <QString>

#include <optional>

// The pages of the settings window, in the order of their buttons.
enum class TConfigPage { System, Account, Printer, Server, Profiles, AddressBook, ScanEngine, NewFax };
inline constexpr int kConfigPageCount = 8;

// Every value the settings window edits, as shown (or as stored, when read from the store).
struct TConfigValues
{
    // System
    QString language;
    bool isUseIni = false;
    bool autostart = false;
    bool startWithGroupWise = false;
    bool closeWithGroupWise = false;
    bool isUseSystemTemp = true;
    QString tempFolder;
    int newFaxOption = 0;
    bool shortcutContextMenu = false;
    bool shortcutSendTo = false;

    // Account
    int accountType = 0;
    QString gmailLogin;
    QString gmailRefreshToken;
    bool proxyEnabled = false;
    QString proxyHost;
    QString proxyPort;
    QString proxyLogin;
    QString proxyPassword;
    QString smtpHost;
    QString smtpPort;
    QString smtpSenderEmail;
    QString smtpLogin;
    QString smtpPassword;
    bool smtpSSLEnabled = false;
    bool smtpAuthenticationEnabled = false;
    QString exchangeLogin;
    QString exchangePassword;
    QString exchangeUrl;
    QString exchangeRefreshToken;
    bool exchangeIsOffice365 = false;
    bool useLongEmailRecipientFormat = false;
    bool browseFaxes = false;
    bool useProxyUsers = false;

    // Printer
    QString faxprinter;
    int sendQualitaet = 1;
    int printerDitherings = 5;
    int pdfCreatorPrinterDitherings = 5;

    // Server
    QString faxserver;
    bool sendStatusMailWhenOK = false;
    bool sendStatusMailWhenOKPdf = false;
    bool sendStatusMailWhenError = false;
    bool isIP = false;
    QString serverIP;
    QString serverPort;          // as typed; stored as a number
    QString sharedFolder;        // shows the default folder while none is stored
    QString defaultSharedFolder; // the templates folder used while SharedFolder is empty

    // Profiles (the fields of the profile on show go to the Main section too)
    QString senderName;
    QString senderCompany;
    QString senderTelephone;
    QString senderFax;
    std::optional<int> defaultTemplateClient; // template id of the chosen entry, none when nothing is chosen
    std::optional<int> defaultEnclosuTemplate;

    // Address book
    QString selectedAddressBooks; // "name;name;"
    bool cacheEnabled = false;
    int cacheInterval = 0;

    // Scan engine
    bool scanEngineEnabled = false;
    QString scanDir;
    QString errorDir;

    // Main window
    int faxBodyTextStyle = 0;
    bool canEditSenderInfo = true;
};

class IConfigStore;

// The values as the store holds them now (the address-book selection is left empty: it belongs
// to a mailbox, see IConfigStore::SelectedAddressBooks).
TConfigValues LoadConfigValues(IConfigStore &store);
