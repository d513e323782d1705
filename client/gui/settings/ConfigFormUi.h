/*
 * Holds a pointer to every control of an eight-page settings window, so the window's code and
 * tests can reach each control by name. Every pointer starts as nullptr and the list member starts
 * empty. Build(form) is the only public way to fill them. The private helpers it can call are
 * split by page, by the account page's provider panels and by the frame's button rows. Because the
 * struct holds only pointers, it deletes nothing when it goes away.
 */
#pragma once

#include <QList>

#include <array>

// Forward declarations are enough because only pointers are kept, so includers of this header need
// not pull in the Qt widget headers.
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;
class TFaxBitBtn;

// The controls of the settings window, one panel per page; built in one place, named as the
// window's handlers and the tests know them.
struct TConfigFormUi
{
    // Frame
    std::array<TFaxBitBtn *, 8> pageButtons{};
    // Each array has eight slots, one per page, matching the eight Build*Page helpers; the {}
    // initialiser makes every slot nullptr until Build fills it.
    std::array<QWidget *, 8> panels{};
    // A stacked widget shows one child at a time; which page is current is not kept in this
    // struct.
    QStackedWidget *pages = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;

    // System
    QLabel *lblLanguage = nullptr;
    QComboBox *cmbChooseLanguage = nullptr;
    QCheckBox *chbForAllUsers = nullptr;
    QCheckBox *chbAutoStart = nullptr;
    QCheckBox *chbStartWithGW = nullptr;
    QCheckBox *chbCloseWithGW = nullptr;
    QGroupBox *grpTempFolder = nullptr;
    QRadioButton *rbUseSystemTemp = nullptr;
    QLabel *lblSystemTemp = nullptr;
    QRadioButton *rbUseFolder = nullptr;
    QLineEdit *edTempFolder = nullptr;
    QToolButton *spbChooseTempFolder = nullptr;
    QGroupBox *grpNewFaxOption = nullptr;
    QRadioButton *rbAppendFax = nullptr;
    QRadioButton *rbCreateFax = nullptr;
    QRadioButton *rbShowDialog = nullptr;
    QGroupBox *grpShellExtensions = nullptr;
    QCheckBox *chbShortcutContextMenu = nullptr;
    QCheckBox *chbShortcutSendTo = nullptr;

    // Account
    QLabel *lblChooseAccount = nullptr;
    QComboBox *cmbChooseProvider = nullptr;
    QLabel *lblProviderSettings = nullptr;
    // This is one of the account page's four provider panels, with pnlGmailSettings,
    // UpnlEWSExchangeSettings and pnlSMTPSettings; each comes from its own Build*Settings helper
    // that returns a QWidget.
    QWidget *pnlGWSettings = nullptr;
    QCheckBox *chbUseLongEmailFormat = nullptr;
    QCheckBox *chbBrowseFaxes = nullptr;
    QCheckBox *chbUseProxyUsers = nullptr;
    QLabel *lblGroupWiseWarning = nullptr;
    QWidget *pnlGmailSettings = nullptr;
    QPushButton *UbtnSigninGoogle = nullptr;
    QLineEdit *edGmailLogin = nullptr;
    QWidget *UpnlEWSExchangeSettings = nullptr;
    QLabel *lblExchangeType = nullptr;
    QComboBox *UcmbExchangeIsOffice365 = nullptr;
    QLineEdit *UedtEWSLogin = nullptr;
    QLabel *lblEWSPassword = nullptr;
    QLineEdit *UedtEWSPassword = nullptr;
    QLabel *lblEWSUrl = nullptr;
    QLineEdit *UedtEWSUrl = nullptr;
    QPushButton *UbtnExchangeOAuth2 = nullptr;
    QWidget *pnlSMTPSettings = nullptr;
    QLineEdit *edSMTPHost = nullptr;
    // Ports are typed as text in line edits, here and for the proxy and the fax server, so turning
    // them into numbers is left to whoever reads them.
    QLineEdit *edSMTPPort = nullptr;
    QLineEdit *edSMTPSenderEmail = nullptr;
    QCheckBox *chbSMTPAuthenticationEnabled = nullptr;
    QLabel *lblSMTPLogin = nullptr;
    QLineEdit *edSMTPLogin = nullptr;
    QLabel *lblSMTPPassword = nullptr;
    QLabel *lblSMTPCredentialsMissing = nullptr;
    QLineEdit *edSMTPPassword = nullptr;
    QCheckBox *chbSMTPSSLEnabled = nullptr;
    QLabel *lblProxySettings = nullptr;
    QWidget *pnlProxySettings = nullptr;
    QCheckBox *chbEnabledProxy = nullptr;
    // This is a value member, not a pointer: it starts as an empty list rather than null, so
    // iterating it before Build simply does nothing.
    QList<QWidget *> proxyFields; // labels and edits enabled with the box
    QLineEdit *edProxyHost = nullptr;
    QLineEdit *edProxyPort = nullptr;
    QLineEdit *edProxyLogin = nullptr;
    QLineEdit *edProxyPassword = nullptr;

    // Printer
    QLabel *lblFaxPrinter = nullptr;
    QComboBox *cmbChooseFaxPrinter = nullptr;
    QGroupBox *grpQuality = nullptr;
    QRadioButton *rbLowQuality = nullptr;
    QRadioButton *rbHighQuality = nullptr;
    QGroupBox *pnlBlackIceDithering = nullptr;
    // QButtonGroup::checkedId() gives -1 while no button is checked, which is a value outside the
    // tag range noted here.
    QButtonGroup *blackIceDithering = nullptr; // ids are the tags 1-6
    QGroupBox *pnlPDFCreatorDithering = nullptr;
    // The same rule holds as for blackIceDithering: checkedId() is -1 with nothing checked, and
    // otherwise one of the eight tags.
    QButtonGroup *pdfCreatorDithering = nullptr; // ids are the tags 1-8

    // Server
    QLabel *lblFaxServerEmail = nullptr;
    QLineEdit *edFaxServerEmail = nullptr;
    QGroupBox *grpNotification = nullptr;
    QCheckBox *chbSuccessfulNotification = nullptr;
    QCheckBox *chbSuccessfulNotificationWithCopy = nullptr;
    QCheckBox *chbErrorNotification = nullptr;
    QGroupBox *grpServerCommunication = nullptr;
    QRadioButton *rbTCPIP = nullptr;
    QLineEdit *edFaxServerHost = nullptr;
    QLineEdit *edlFaxServerPort = nullptr;
    QRadioButton *rbTemplateFolder = nullptr;
    QLabel *lblTemplateFolder = nullptr;
    QLineEdit *edTemplateFolder = nullptr;
    QToolButton *spbChooseTemplateFolder = nullptr;

    // Profiles
    QGroupBox *grpProfileFields = nullptr;
    QLabel *lblProfile = nullptr;
    QComboBox *cmbProfilesList = nullptr;
    QToolButton *btnAddProfil = nullptr;
    QToolButton *btnDeleteProfil = nullptr;
    QLabel *lblProfileTemplate = nullptr;
    QComboBox *cmbProfileTemplate = nullptr;
    QLabel *lblProfileEnclosure = nullptr;
    QComboBox *cmbProfileEnclosure = nullptr;
    QLabel *lblProfileFrom = nullptr;
    QLineEdit *edProfileFrom = nullptr;
    QLabel *lblProfileCompany = nullptr;
    QLineEdit *edProfileCompany = nullptr;
    QLabel *lblProfileTelephone = nullptr;
    QLineEdit *edProfileTelephone = nullptr;
    QLabel *lblProfileFaxnumber = nullptr;
    QLineEdit *edProfileFaxnumber = nullptr;
    QLabel *lblProfileMobile = nullptr;
    QLineEdit *edProfileMobile = nullptr;

    // Address book
    QLabel *lblAddressBooks = nullptr;
    QListWidget *UchklstAddressBooksForNameCompletion = nullptr;
    QGroupBox *rgCacheEnabled = nullptr;
    QRadioButton *rbCacheSelected = nullptr;
    QRadioButton *rbCacheAll = nullptr;
    QLabel *lblCacheInterval = nullptr;
    QComboBox *cmbChooseCacheInterval = nullptr;
    QPushButton *UbtnRecacheAddressBooks = nullptr;

    // Scan engine
    QCheckBox *chbEnableScanEngine = nullptr;
    QGroupBox *grpDirectoryScanning = nullptr;
    QLabel *lblScanfolder = nullptr;
    QLineEdit *edScanfolder = nullptr;
    QToolButton *btnChooseScanFolder = nullptr;
    QLabel *lblErrorFolder = nullptr;
    QLineEdit *edErrorFolder = nullptr;
    QToolButton *btnChooseErrorFolder = nullptr;

    // Main window
    QGroupBox *grpBodyStyle = nullptr;
    QRadioButton *UrbFaxBodyPlainText = nullptr;
    QRadioButton *UrbFaxBodyRTFText = nullptr;
    QGroupBox *grpSenderInformation = nullptr;
    QCheckBox *UchbCanEditProfileInfo = nullptr;

    // Creates the controls on form and sets these pointers; before it has run every member above
    // is still null or empty, so handlers must not read them earlier.
    void Build(QWidget *form);

private:
    // The frame helpers take the form and the layout they add to: a horizontal body for the page
    // buttons and the outer column for the save row.
    void BuildPageButtons(QWidget *form, QHBoxLayout *body);
    void BuildSaveButtons(QWidget *form, QVBoxLayout *outer);
    // The controls of each page p, in its column v.
    void BuildSystemPage(QWidget *p, QVBoxLayout *v);
    void BuildAccountPage(QWidget *p, QVBoxLayout *v);
    void BuildPrinterPage(QWidget *p, QVBoxLayout *v);
    void BuildServerPage(QWidget *p, QVBoxLayout *v);
    void BuildProfilesPage(QWidget *p, QVBoxLayout *v);
    void BuildAddressBooksPage(QWidget *p, QVBoxLayout *v);
    void BuildScanEnginePage(QWidget *p, QVBoxLayout *v);
    void BuildNewFaxPage(QWidget *p, QVBoxLayout *v);
    // The account page's panel of each provider and of the proxy.
    QWidget *BuildGroupWiseSettings(QWidget *account);
    // Each provider helper gets the account page and returns the panel widget it made.
    QWidget *BuildGmailSettings(QWidget *account);
    QWidget *BuildExchangeSettings(QWidget *account);
    QWidget *BuildSmtpSettings(QWidget *account);
    QWidget *BuildProxySettings(QWidget *account);
};
