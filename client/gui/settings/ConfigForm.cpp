/*
 * Drives the settings window. Each time it is shown, it loads the stored configuration into the
 * page controls. The user moves between pages, the required fields are checked, and the controls
 * are gathered back into one value set that goes, with the stored values, to a saver. One window
 * lives behind a guarded pointer and is opened or raised through OpenForController. FormShow runs
 * on every show: it resets the per-opening state (opened pages, profile and address-book load
 * markers, language and proxy change flags), copies the stored values into both m_stored and
 * m_work, and fills the controls while m_filling holds applyEnabling back. Cancel, Escape, Alt+F4
 * and any other close all go through btnCancelClick, which drops an unconfirmed new profile and
 * puts back a changed process proxy or language before hiding.
 */
#include "client/gui/settings/ConfigForm.h"

#include "client/compose/SettingsProfileStore.h"
#include "client/core/FaxClientController.h"
#include "client/gui/settings/ControllerConfigTarget.h"
#include "client/gui/widgets/FaxBitBtn.h"
#include "client/gui/widgets/FileDialogColumns.h"
#include "client/settings/ConfigSaver.h"
#include "client/settings/EwsUrlCompletion.h"
#include "client/settings/SettingsConfigStore.h"
#include "commons_clients/forms/QuorvaneHintWindow.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/system/GroupWisePresence.h"
#include "commons_clients/system/WaitCursor.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "commons_clients/texts/TextHelpers.h"
#include "platform/settings/RegistryException.h"
#include "platform/system/UserRights.h"
#include "transports/proxy/WindowsInternetSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// Holds the single window. QPointer clears itself when the window is deleted, so Instance then
// returns null and OpenForController builds a new one.
QPointer<TConfigForm> g_instance;

// Printer name used, and written back as the fax printer, when no printer is stored; see
// fillPrinters.
const QString kDefaultFaxPrinter = QStringLiteral("QuorvaneClientPrinter");
// Language text number of the refusal OpenPage shows when the address-book page is asked for while
// the provider combo differs from the stored account kind.
constexpr int kBooksOfUnsavedAccount = 90664;
// Client area shared by every page; the constructor lets FrameSizeFor add the frame around it.
constexpr QSize kClientSize(800, 680);
// Pixels kept on each side of a push button's text when DesignLanguage sets its minimum width.
constexpr int kButtonPadding = 12;
// Language text number of the account-label pattern; AccountLabel fills its %s with the account
// kind.
constexpr int kAccountOfKind = 90668;
// Language text number of the warning shown on save when a non-Office 365 Exchange account uses a
// plain-HTTP URL together with a password.
constexpr int kPlainHttpExchange = 90669;

// Checks the button whose id is tag, or else the button whose id is fallback; if neither exists
// the group is left as it was. Example: a stored dithering of 9 with no button 9 checks button 5.
void checkTag(QButtonGroup *group, int tag, int fallback)
{
    QAbstractButton *button = group->button(tag);
    if (!button)
        button = group->button(fallback);
    if (button)
        button->setChecked(true);
}

// checkedId gives -1 when no button is checked; any id that is not positive becomes 5, so a saved
// dithering is always a positive id.
int tagOf(const QButtonGroup *group)
{
    const int tag = group->checkedId();
    return tag > 0 ? tag : 5;
}

} // namespace

// The controller may be null; OpenPage, languageChosen and lockAccountKindWhileFaxWindowsOpen
// check it before use.
TConfigForm::TConfigForm(TFaxClientController *controller, QWidget *owner)
    : TQuorvaneForm(owner), m_controller(controller)
{
    setObjectName(QStringLiteral("ConfigForm"));
    // Closing only hides the window and never deletes it, so OpenForController reuses the same
    // object with its built controls.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlag(Qt::Window);
    SetShowCollapseButton(false);
    SetShowExpandButton(false);
    SetShowCloseButton(false);
    SetCanResize(false);
    ui.Build(this);

    // pageButtons[i] opens order[i]; the same positions pick the button captions from buttonTexts
    // in DesignLanguage.
    static const TConfigPage order[] = {TConfigPage::System,     TConfigPage::Account,  TConfigPage::Printer,
                                        TConfigPage::Server,     TConfigPage::Profiles, TConfigPage::AddressBook,
                                        TConfigPage::ScanEngine, TConfigPage::NewFax};
    for (std::size_t i = 0; i < ui.pageButtons.size(); ++i)
        connect(ui.pageButtons[i], &TFaxBitBtn::clicked, this, [this, i] { OpenPage(order[i]); });
    connect(ui.btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(ui.btnCancel, &QPushButton::clicked, this, &TConfigForm::btnCancelClick);
    // activated fires only on a user choice and not when fillControls sets the index, so loading
    // the controls is never taken as a language change.
    connect(ui.cmbChooseLanguage, &QComboBox::activated, this, [this] { languageChosen(); });

    // switching a group on or off
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
             ui.rbUseSystemTemp, ui.rbUseFolder, ui.rbTCPIP, ui.rbTemplateFolder, ui.chbEnabledProxy,
             ui.chbSMTPAuthenticationEnabled, ui.chbEnableScanEngine, ui.chbSuccessfulNotification})
        connect(button, &QAbstractButton::toggled, this, [this] { applyEnabling(); });
    // Each chooser button is paired with its folder field; the lambda captures the field so the
    // chosen folder is written there.
    const std::pair<QToolButton *, QLineEdit *> folders[] = {{ui.spbChooseTempFolder, ui.edTempFolder},
                                                             {ui.spbChooseTemplateFolder, ui.edTemplateFolder},
                                                             {ui.btnChooseScanFolder, ui.edScanfolder},
                                                             {ui.btnChooseErrorFolder, ui.edErrorFolder}};
    for (const auto &[button, edit] : folders) {
        QLineEdit *target = edit;
        connect(button, &QToolButton::clicked, this, [this, target] { chooseFolder(target); });
        // a double click on the field opens the same chooser
        target->installEventFilter(this);
    }
    // Port fields get the filter that swallows printable keys other than digits and what
    // IsBackspaceOrDot accepts.
    for (QLineEdit *port : {ui.edlFaxServerPort, ui.edProxyPort, ui.edSMTPPort})
        port->installEventFilter(this);
    // Sender name and company get the filter that swallows the characters IsInvalidNameChar
    // rejects.
    for (QLineEdit *name : {ui.edProfileFrom, ui.edProfileCompany})
        name->installEventFilter(this);
    // Typing a login or password reruns applyEnabling, which hides the missing-credentials note
    // once both fields hold text.
    for (QLineEdit *credential : {ui.edSMTPLogin, ui.edSMTPPassword})
        connect(credential, &QLineEdit::textChanged, this, [this] { applyEnabling(); });
    connectAccountPage();
    connectProfilesPage();
    DesignLanguage();
    // One size for every page, account and language: the longest (German) texts fit it, and the
    // window keeps it from one opening to the next.
    setFixedSize(FrameSizeFor(kClientSize));
}

TConfigForm::~TConfigForm() = default;

TConfigForm *TConfigForm::Instance() { return g_instance.data(); }

// Deleting through the QPointer also clears it; with no window this deletes null, which does
// nothing.
void TConfigForm::DestroyInstance() { delete g_instance.data(); }

// Creates the window on first use and points it at the given controller on every call, because the
// caller's controller can differ from the one it was built with. Only a hidden window is shown,
// and show triggers FormShow, so the stored values are reloaded only then. A window that is
// already visible keeps its edits and position and is only raised and activated. Always returns
// true.
bool TConfigForm::OpenForController(TFaxClientController &controller)
{
    if (!g_instance)
        g_instance = new TConfigForm(&controller);
    TConfigForm *form = g_instance.data();
    form->m_controller = &controller;
    if (!form->isVisible()) {
        form->show();
        // Centring happens only when the window comes out of hiding; with no primary screen it
        // stays where the window system put it.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            form->move(screen->availableGeometry().center() - form->rect().center());
    }
    form->raise();
    form->activateWindow();
    return true;
}

// Writes every caption from the current language. It runs from the constructor, from FormShow
// after LoadLanguage, and after a language choice (directly, or through the controller when there
// is one), so it sets each text outright and creates nothing.
void TConfigForm::DesignLanguage()
{
    setWindowTitle(GetLanguageText(20015));
    // captions of the account, proxy, printer and server fields: texts of our own
    const std::pair<const char *, int> ownCaptions[] = {{"lblGmailLogin", 90560},
                                                        {"lblEWSLogin", 90560},
                                                        {"lblSMTPLogin", 90560},
                                                        {"lblProxyLogin", 90560},
                                                        {"lblEWSPassword", 90561},
                                                        {"lblSMTPPassword", 90561},
                                                        {"lblProxyPassword", 90561},
                                                        {"lblEWSUrl", 90562},
                                                        {"chbSMTPAuthenticationEnabled", 90563},
                                                        {"lblSMTPHost", 90564},
                                                        {"lblProxyHost", 90564},
                                                        {"lblFaxServerHost", 90564},
                                                        {"lblSMTPPort", 90565},
                                                        {"lblProxyPort", 90565},
                                                        {"lblFaxServerPort", 90565},
                                                        {"lblSMTPSenderEmail", 90566},
                                                        {"lblFaxServerEmail", 90567},
                                                        {"pnlBlackIceDithering", 90568},
                                                        {"pnlPDFCreatorDithering", 90568},
                                                        {"pnlPDFCreatorDitheringTag1", 90570}};
    // Each widget is looked up by object name and set by its kind: a label or button gets text, a
    // group box gets a title. A name with no matching child is skipped.
    for (const auto &[name, number] : ownCaptions) {
        QWidget *w = findChild<QWidget *>(QString::fromLatin1(name));
        if (auto *label = qobject_cast<QLabel *>(w))
            label->setText(GetLanguageText(number));
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            button->setText(GetLanguageText(number));
        else if (auto *box = qobject_cast<QGroupBox *>(w))
            box->setTitle(GetLanguageText(number));
    }
    ui.UcmbExchangeIsOffice365->setItemText(0, GetLanguageText(90569));
    ui.btnSave->setText(GetLanguageText(2));
    ui.btnCancel->setText(GetLanguageText(3));
    // Caption numbers in page-button order, matching the order list in the constructor.
    const int buttonTexts[] = {440, 441, 442, 443, 444, 445, 20058, 283};
    for (std::size_t i = 0; i < ui.pageButtons.size(); ++i)
        ui.pageButtons[i]->setText(GetLanguageText(buttonTexts[i]));
    ui.grpProfileFields->setTitle(GetLanguageText(447));
    ui.lblChooseAccount->setText(GetLanguageText(446));
    ui.grpServerCommunication->setTitle(GetLanguageText(49));
    ui.rbTemplateFolder->setText(GetLanguageText(50));
    ui.rbUseSystemTemp->setText(GetLanguageText(239));
    ui.rbUseFolder->setText(GetLanguageText(240));
    ui.lblTemplateFolder->setText(GetLanguageText(52));
    ui.grpNewFaxOption->setTitle(GetLanguageText(20018));
    ui.rbAppendFax->setText(GetLanguageText(20019));
    ui.rbCreateFax->setText(GetLanguageText(20020));
    ui.rbShowDialog->setText(GetLanguageText(20021));
    ui.lblLanguage->setText(GetLanguageText(46));
    ui.chbForAllUsers->setText(GetLanguageText(241));
    ui.chbForAllUsers->setToolTip(GetLanguageText(252));
    ui.chbAutoStart->setText(GetLanguageText(80330));
    ui.chbStartWithGW->setText(GetLanguageText(470));
    ui.chbCloseWithGW->setText(GetLanguageText(471));
    ui.grpShellExtensions->setTitle(GetLanguageText(163));
    ui.chbShortcutContextMenu->setText(GetLanguageText(164));
    ui.chbShortcutSendTo->setText(GetLanguageText(165));
    ui.chbEnableScanEngine->setText(GetLanguageText(20057));
    ui.grpDirectoryScanning->setTitle(GetLanguageText(20058));
    ui.lblScanfolder->setText(GetLanguageText(20059));
    ui.lblErrorFolder->setText(GetLanguageText(20060));
    ui.lblAddressBooks->setText(GetLanguageText(448));
    ui.lblCacheInterval->setText(GetLanguageText(238));
    ui.UbtnRecacheAddressBooks->setText(GetLanguageText(299));
    ui.rbCacheSelected->setText(GetLanguageText(270));
    ui.rbCacheAll->setText(GetLanguageText(271));
    ui.lblFaxPrinter->setText(GetLanguageText(48));
    ui.grpQuality->setTitle(GetLanguageText(34));
    ui.rbLowQuality->setText(GetLanguageText(35));
    ui.rbHighQuality->setText(GetLanguageText(36));
    ui.grpNotification->setTitle(GetLanguageText(47));
    ui.chbSuccessfulNotification->setText(GetLanguageText(20006));
    ui.chbSuccessfulNotificationWithCopy->setText(GetLanguageText(20038));
    ui.chbErrorNotification->setText(GetLanguageText(20007));
    ui.chbEnabledProxy->setText(GetLanguageText(190));
    // The proxy caption goes through AccountLabel, so the language's own compound form is used.
    ui.lblProxySettings->setText(AccountLabel(QStringLiteral("Proxy")));
    ui.chbUseLongEmailFormat->setText(GetLanguageText(250));
    ui.chbBrowseFaxes->setText(GetLanguageText(251));
    ui.chbUseProxyUsers->setText(GetLanguageText(253));
    ui.lblProfile->setText(GetLanguageText(20049));
    ui.lblProfileCompany->setText(GetLanguageText(17));
    ui.lblProfileTelephone->setText(GetLanguageText(18));
    ui.lblProfileFaxnumber->setText(GetLanguageText(19));
    ui.lblProfileFrom->setText(GetLanguageText(28));
    ui.lblProfileTemplate->setText(GetLanguageText(45));
    ui.lblProfileEnclosure->setText(GetLanguageText(61012));
    ui.lblProfileMobile->setText(GetLanguageText(61013));
    ui.lblGroupWiseWarning->setText(GetLanguageText(187));
    ui.grpTempFolder->setTitle(GetLanguageText(151));
    ui.grpBodyStyle->setTitle(GetLanguageText(254));
    ui.UrbFaxBodyPlainText->setText(GetLanguageText(255));
    ui.UrbFaxBodyRTFText->setText(GetLanguageText(256));
    ui.grpSenderInformation->setTitle(GetLanguageText(262));
    ui.UchbCanEditProfileInfo->setText(GetLanguageText(257));
    ui.UbtnSigninGoogle->setText(GetLanguageText(482));
    ui.UbtnExchangeOAuth2->setText(GetLanguageText(491));
    ui.lblExchangeType->setText(GetLanguageText(31));
    // A negative m_shownAccountType means no provider is shown yet; fillControls sets it to -1
    // before calling cmbChooseProviderChange.
    if (m_shownAccountType >= 0)
        ui.lblProviderSettings->setText(AccountLabel(ui.cmbChooseProvider->itemText(m_shownAccountType)));
    // buttons keep room on both sides of their words in every language
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 2 * kButtonPadding);
}

// Every show reloads the stored settings before the base class shows the window, so edits from a
// cancelled opening do not come back.
void TConfigForm::showEvent(QShowEvent *event)
{
    FormShow();
    TQuorvaneForm::showEvent(event);
}

// Resets the per-opening state, reads the stored values and fills the controls. m_work starts as a
// copy of m_stored; collect later reads the account fields from m_work rather than from the edits.
void TConfigForm::FormShow()
{
    _lastSelectedProfile = -1;
    m_opened = {};
    _languageIsChanged = false;
    m_profilesLoaded = false;
    m_addressBooksLoadedFor = -1;
    m_processProxyChanged = false;
    endNewProfile();
    // The address-book page button is enabled again on every opening.
    ui.pageButtons[std::size_t(TConfigPage::AddressBook)]->setEnabled(true);
    ui.lblSMTPCredentialsMissing->hide();

    TSettingsConfigStore store;
    m_stored = LoadConfigValues(store);
    _isRunByAdmin = IsUserAdmin();
    _previousUseIni = m_stored.isUseIni;
    // Like _isRunByAdmin and _previousUseIni, this is read once per opening; applyLocks uses all
    // three to disable controls.
    _noRightsToChangePrintersSettings = GetNoRightsToChangePrintersSettings();
    _language = m_stored.language;
    m_work = m_stored;
    fillControls(m_stored);
    LoadLanguage(_language);
    DesignLanguage();
    // Must follow fillControls, whose closing applyEnabling turns folder and server fields back
    // on. In the other order, fields that should be locked would be left editable.
    applyLocks();
    // Every opening starts on the System page, which also sets the GroupWise boxes.
    OpenPage(TConfigPage::System);
}

// Sets the controls from one value set. m_filling is raised meanwhile so that toggled signals
// fired by setChecked do not run applyEnabling on a half-filled form. One applyEnabling at the end
// then matches the enabled states to the final checks.
void TConfigForm::fillControls(const TConfigValues &v)
{
    m_filling = true;
    _languagesList = GetAvailableLanguages();
    ui.cmbChooseLanguage->clear();
    ui.cmbChooseLanguage->addItems(_languagesList);
    // A stored language missing from the list gives indexOf -1, which qMax turns into the first
    // entry.
    ui.cmbChooseLanguage->setCurrentIndex(qMax(0, int(_languagesList.indexOf(v.language))));
    ui.chbForAllUsers->setChecked(v.isUseIni);
    // The all-users box can only be changed where the settings ini can be written.
    ui.chbForAllUsers->setEnabled(IsSettingsIniWritable());
    ui.chbAutoStart->setChecked(v.autostart);
    ui.chbStartWithGW->setChecked(v.startWithGroupWise);
    ui.chbCloseWithGW->setChecked(v.closeWithGroupWise);
    (v.isUseSystemTemp ? ui.rbUseSystemTemp : ui.rbUseFolder)->setChecked(true);
    ui.edTempFolder->setText(v.tempFolder);
    ui.lblSystemTemp->setText(GetSystemTempWorkFolder());
    ui.lblSystemTemp->setToolTip(ui.lblSystemTemp->text());
    QRadioButton *newFax[] = {ui.rbAppendFax, ui.rbCreateFax, ui.rbShowDialog};
    // The option is clamped to 0..2, so a stored 7 checks rbShowDialog and a negative value checks
    // rbAppendFax.
    newFax[qBound(0, v.newFaxOption, 2)]->setChecked(true);
    ui.chbShortcutContextMenu->setChecked(v.shortcutContextMenu);
    ui.chbShortcutSendTo->setChecked(v.shortcutSendTo);

    _accountType = v.accountType;
    // A GroupWise account with GroupWise neither installed nor running is shown as Gmail. v is
    // const, so m_stored keeps the original kind until a save.
    if (_accountType == GWConnection && !IsGroupWiseInstalled() && !IsGroupWiseRunning())
        _accountType = GMailConnection;
    ui.chbUseLongEmailFormat->setChecked(v.useLongEmailRecipientFormat);
    ui.chbBrowseFaxes->setChecked(v.browseFaxes);
    ui.chbUseProxyUsers->setChecked(v.useProxyUsers);
    m_shownAccountType = -1;
    // Kinds outside 0..3 are clamped into the provider list before that provider's fields are
    // shown.
    ui.cmbChooseProvider->setCurrentIndex(qBound(0, _accountType, 3));
    cmbChooseProviderChange();

    fillPrinters(v.faxprinter);
    (v.sendQualitaet == 0 ? ui.rbLowQuality : ui.rbHighQuality)->setChecked(true);
    // Printer kind 0 shows the BlackIce dithering panel and kinds 1 or 2 the PDFCreator one; any
    // other kind shows neither.
    const int kind = GetPrinterType();
    ui.pnlBlackIceDithering->setVisible(kind == 0);
    ui.pnlPDFCreatorDithering->setVisible(kind == 1 || kind == 2);
    // A stored dithering id that has no button falls back to button 5, the same value tagOf gives
    // when nothing is checked.
    checkTag(ui.blackIceDithering, v.printerDitherings, 5);
    checkTag(ui.pdfCreatorDithering, v.pdfCreatorPrinterDitherings, 5);

    ui.edFaxServerEmail->setText(v.faxserver);
    ui.chbSuccessfulNotification->setChecked(v.sendStatusMailWhenOK);
    ui.chbSuccessfulNotificationWithCopy->setChecked(v.sendStatusMailWhenOKPdf);
    ui.chbErrorNotification->setChecked(v.sendStatusMailWhenError);
    (v.isIP ? ui.rbTCPIP : ui.rbTemplateFolder)->setChecked(true);
    ui.edFaxServerHost->setText(v.serverIP);
    ui.edlFaxServerPort->setText(v.serverPort);
    ui.edTemplateFolder->setText(v.sharedFolder);

    ui.UchklstAddressBooksForNameCompletion->clear();
    (v.cacheEnabled ? ui.rbCacheAll : ui.rbCacheSelected)->setChecked(true);
    ui.cmbChooseCacheInterval->setCurrentIndex(qBound(0, v.cacheInterval, ui.cmbChooseCacheInterval->count() - 1));

    ui.chbEnableScanEngine->setChecked(v.scanEngineEnabled);
    ui.edScanfolder->setText(v.scanDir);
    ui.edErrorFolder->setText(v.errorDir);

    (v.faxBodyTextStyle == 1 ? ui.UrbFaxBodyRTFText : ui.UrbFaxBodyPlainText)->setChecked(true);
    ui.UchbCanEditProfileInfo->setChecked(v.canEditSenderInfo);
    m_filling = false;
    applyEnabling();
}

// An empty stored printer becomes kDefaultFaxPrinter. It is written through SetFaxprinter and into
// m_stored, so m_stored matches what the combo shows.
void TConfigForm::fillPrinters(const QString &stored)
{
    QString name = stored;
    if (name.isEmpty()) {
        name = kDefaultFaxPrinter;
        SetFaxprinter(name);
        m_stored.faxprinter = name;
    }
    ui.cmbChooseFaxPrinter->clear();
    const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
    QStringList printers = QPrinterInfo::availablePrinterNames();
    // A configured printer that is not installed is still listed, at the front, so the stored
    // choice stays selectable.
    if (!printers.contains(name))
        printers.prepend(name);
    // Each entry gets a two-character suffix: " *" marks the system default and two spaces mark
    // the rest. collect chops exactly two characters off again; for example, the default "Office"
    // shows as "Office *" and is saved as "Office".
    for (const QString &printer : printers)
        ui.cmbChooseFaxPrinter->addItem(printer +
                                        (printer == defaultPrinter ? QStringLiteral(" *") : QStringLiteral("  ")));
    // name is always in printers at this point, so the index is never -1.
    ui.cmbChooseFaxPrinter->setCurrentIndex(int(printers.indexOf(name)));
}

// Only disables: folder, server, body style and printer controls when a non-admin works on the
// all-users ini, and quality and dithering when printer rights are lacking. applyEnabling enables
// controls only where iniLocked allows.
void TConfigForm::applyLocks()
{
    // the file manager's actions are the user's own, not the machine's
    ui.chbShortcutContextMenu->setEnabled(true);
    // Uses _previousUseIni, the value from when the window opened, not the checkbox, so ticking or
    // clearing the box does not unlock anything in this opening.
    const bool iniLocked = !_isRunByAdmin && _previousUseIni;
    for (QWidget *w : std::initializer_list<QWidget *>{
             ui.rbUseSystemTemp, ui.rbUseFolder, ui.edTempFolder, ui.spbChooseTempFolder, ui.edTemplateFolder,
             ui.spbChooseTemplateFolder, ui.edFaxServerEmail, ui.edFaxServerHost, ui.edlFaxServerPort, ui.rbTCPIP,
             ui.rbTemplateFolder, ui.grpBodyStyle, ui.cmbChooseFaxPrinter, ui.pnlBlackIceDithering,
             ui.pnlPDFCreatorDithering, ui.rbLowQuality, ui.rbHighQuality})
        if (iniLocked)
            w->setEnabled(false);
    if (_noRightsToChangePrintersSettings)
        for (QWidget *w : std::initializer_list<QWidget *>{ui.rbLowQuality, ui.rbHighQuality, ui.pnlBlackIceDithering,
                                                           ui.pnlPDFCreatorDithering})
            w->setEnabled(false);
}

// Matches enabled states to the checked groups. When reached through a button that was just
// switched on, it also puts the focus in that group's first empty, enabled field. It returns at
// once while fillControls is running.
void TConfigForm::applyEnabling()
{
    if (m_filling)
        return;
    const bool iniLocked = !_isRunByAdmin && _previousUseIni;
    ui.edTempFolder->setEnabled(ui.rbUseFolder->isChecked() && !iniLocked);
    ui.spbChooseTempFolder->setEnabled(ui.rbUseFolder->isChecked() && !iniLocked);
    ui.edFaxServerHost->setEnabled(ui.rbTCPIP->isChecked() && !iniLocked);
    ui.edlFaxServerPort->setEnabled(ui.rbTCPIP->isChecked() && !iniLocked);
    ui.edTemplateFolder->setEnabled(ui.rbTemplateFolder->isChecked() && !iniLocked);
    ui.spbChooseTemplateFolder->setEnabled(ui.rbTemplateFolder->isChecked() && !iniLocked);
    ui.chbSuccessfulNotificationWithCopy->setEnabled(ui.chbSuccessfulNotification->isChecked());
    for (QWidget *w : ui.proxyFields)
        w->setEnabled(ui.chbEnabledProxy->isChecked());
    const bool auth = ui.chbSMTPAuthenticationEnabled->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(ui.lblSMTPLogin), static_cast<QWidget *>(ui.edSMTPLogin),
                       static_cast<QWidget *>(ui.lblSMTPPassword), static_cast<QWidget *>(ui.edSMTPPassword)})
        w->setEnabled(auth);
    ui.grpDirectoryScanning->setEnabled(ui.chbEnableScanEngine->isChecked());
    // The missing-credentials note is only ever hidden here, once authentication is off or both
    // login and password hold text; btnSaveClick is what shows it.
    if (!auth || (!ui.edSMTPLogin->text().isEmpty() && !ui.edSMTPPassword->text().isEmpty()))
        ui.lblSMTPCredentialsMissing->hide();

    // a group just switched on puts the focus into its first empty field
    auto *source = qobject_cast<QAbstractButton *>(sender());
    // Login and password edits also reach this method through textChanged; they are not buttons,
    // so the cast gives null and the focus step is skipped. A button that was switched off returns
    // here too.
    if (!source || !source->isChecked())
        return;
    QList<QLineEdit *> group;
    if (source == ui.chbEnabledProxy)
        group = {ui.edProxyHost, ui.edProxyPort, ui.edProxyLogin, ui.edProxyPassword};
    else if (source == ui.chbEnableScanEngine)
        group = {ui.edScanfolder, ui.edErrorFolder};
    else if (source == ui.rbTCPIP)
        group = {ui.edFaxServerHost, ui.edlFaxServerPort};
    else if (source == ui.rbTemplateFolder)
        group = {ui.edTemplateFolder};
    else if (source == ui.rbUseFolder)
        group = {ui.edTempFolder};
    // Fields disabled by the ini lock are passed over, so the focus lands only where the user can
    // type.
    for (QLineEdit *edit : group)
        if (edit->text().isEmpty() && edit->isEnabled()) {
            edit->setFocus();
            break;
        }
}

QString TConfigForm::AccountLabel(const QString &kind)
{
    // the language writes the compound ("SMTP account", "SMTP-Konto"); text 188 alone is the word
    const QString pattern = GetLanguageText(kAccountOfKind);
    if (pattern.contains(QLatin1String("%s")))
        return FormatText(pattern, {kind});
    // A pattern without %s falls back to the kind, a space, then text 188.
    return kind + QLatin1Char(' ') + GetLanguageText(188);
}

// The start-with and close-with-GroupWise boxes are visible only while the provider combo stands
// on GroupWise; this runs each time the System page opens.
void TConfigForm::showSystemGroupWiseBoxes()
{
    const bool groupWise = ui.cmbChooseProvider->currentIndex() == GWConnection;
    ui.chbStartWithGW->setVisible(groupWise);
    ui.chbCloseWithGW->setVisible(groupWise);
}

// With no controller, the provider combo is never locked.
void TConfigForm::lockAccountKindWhileFaxWindowsOpen()
{
    // Open fax windows keep working with the account: its credentials can be corrected, but
    // another kind of account waits until they are closed (saving would refuse it).
    const bool faxWindowsOpen = m_controller && m_controller->FormCollection().OpenFaxFormsCount() > 0;
    ui.cmbChooseProvider->setEnabled(!faxWindowsOpen);
    ui.cmbChooseProvider->setToolTip(faxWindowsOpen ? GetLanguageText(TConfigSaver::kAccountKindWaitsText) : QString());
}

// Shows the page and loads what it needs first. Printer initialisation runs on the first visit in
// each opening. The profiles load until m_profilesLoaded is set. The address books load when the
// provider differs from the one they were loaded for. Then only that page's panel is enabled and
// its button is pressed down.
void TConfigForm::OpenPage(TConfigPage page)
{
    const TWaitCursor cursor;
    const auto index = std::size_t(page);
    // A box or a page's load waits serving events; the window may be gone when it returns.
    const QPointer<TConfigForm> alive(this);
    // refuse shows the message and then, if the window still exists, releases the requested button
    // and gives the down state back to the button of the page still shown.
    const auto refuse = [this, index, &alive](int textNumber) {
        ShowStandardMessageBox(this, QStringLiteral("Quorvane Client"), GetLanguageText(textNumber), 2, false);
        if (!alive)
            return;
        ui.pageButtons[index]->SetDown(false);
        for (std::size_t i = 0; i < ui.panels.size(); ++i)
            ui.pageButtons[i]->SetDown(ui.pages->currentIndex() == int(i));
    };
    // The books are listed by the running transport: those of an account chosen but not saved
    // cannot be listed yet, so the page says so instead of opening empty behind an error.
    if (page == TConfigPage::AddressBook && m_controller &&
        m_stored.accountType != ui.cmbChooseProvider->currentIndex()) {
        refuse(kBooksOfUnsavedAccount);
        return;
    }
    switch (page) {
    case TConfigPage::System:
        showSystemGroupWiseBoxes();
        break;
    case TConfigPage::Account:
        lockAccountKindWhileFaxWindowsOpen();
        break;
    case TConfigPage::Printer:
        // m_opened is reset by FormShow, so PrinterInit runs once per opening, on the first visit
        // to the Printer page.
        if (!m_opened[index] && m_controller)
            m_controller->PrinterInit(true);
        break;
    case TConfigPage::Profiles:
        if (!m_profilesLoaded)
            loadProfilesPage();
        break;
    case TConfigPage::AddressBook:
        // FormShow sets m_addressBooksLoadedFor to -1, so the first visit in each opening always
        // loads the books.
        if (m_addressBooksLoadedFor != ui.cmbChooseProvider->currentIndex() ||
            m_stored.accountType != ui.cmbChooseProvider->currentIndex())
            loadAddressBooksPage();
        break;
    default:
        break;
    }
    if (!alive)
        return;
    // Records the pages visited in this opening. checkRequiredFields tests only fields of these
    // pages, and the record goes to the saver as input.opened.
    m_opened[index] = true;
    // Only the shown page's panel stays enabled; the panels of all other pages are disabled as a
    // whole.
    for (std::size_t i = 0; i < ui.panels.size(); ++i)
        ui.panels[i]->setEnabled(i == index);
    ui.pages->setCurrentIndex(int(index));
    ui.pageButtons[index]->SetDown(true);
}

// Loads the chosen language at once and sets _languageIsChanged, so that Cancel loads _language
// back. With a controller, the controller's DesignLanguage runs instead of only this window's.
void TConfigForm::languageChosen()
{
    const QString chosen = ui.cmbChooseLanguage->currentText();
    // An empty combo text leaves the language and the flags untouched.
    if (chosen.isEmpty())
        return;
    LoadLanguage(chosen);
    _languageIsChanged = true;
    m_profilesLoaded = false; // the default profile's name follows the language
    if (m_controller)
        m_controller->DesignLanguage();
    else
        DesignLanguage();
}

// Starts from m_stored, so any value without a control here keeps its stored value, then
// overwrites it from the controls. takeAccountFields is called with the shown provider first, and
// the account fields are then taken from m_work rather than from the edits.
TConfigValues TConfigForm::collect()
{
    TConfigValues v = m_stored;
    v.language = ui.cmbChooseLanguage->currentText();
    v.isUseIni = ui.chbForAllUsers->isChecked();
    v.autostart = ui.chbAutoStart->isChecked();
    v.startWithGroupWise = ui.chbStartWithGW->isChecked();
    v.closeWithGroupWise = ui.chbCloseWithGW->isChecked();
    v.isUseSystemTemp = ui.rbUseSystemTemp->isChecked();
    v.tempFolder = ui.edTempFolder->text();
    // The inverse of the newFax array in fillControls: rbCreateFax gives 1, rbShowDialog 2,
    // anything else 0.
    v.newFaxOption = ui.rbCreateFax->isChecked() ? 1 : ui.rbShowDialog->isChecked() ? 2 : 0;
    v.shortcutContextMenu = ui.chbShortcutContextMenu->isChecked();
    v.shortcutSendTo = ui.chbShortcutSendTo->isChecked();

    takeAccountFields(ui.cmbChooseProvider->currentIndex());
    const TConfigValues &w = m_work;
    v.accountType = ui.cmbChooseProvider->currentIndex();
    v.gmailLogin = w.gmailLogin;
    v.gmailRefreshToken = w.gmailRefreshToken;
    v.proxyEnabled = w.proxyEnabled;
    v.proxyHost = w.proxyHost;
    v.proxyPort = w.proxyPort;
    v.proxyLogin = w.proxyLogin;
    v.proxyPassword = w.proxyPassword;
    v.smtpHost = w.smtpHost;
    v.smtpPort = w.smtpPort;
    v.smtpSenderEmail = w.smtpSenderEmail;
    v.smtpLogin = w.smtpLogin;
    v.smtpPassword = w.smtpPassword;
    v.smtpSSLEnabled = w.smtpSSLEnabled;
    v.smtpAuthenticationEnabled = w.smtpAuthenticationEnabled;
    v.exchangeLogin = w.exchangeLogin;
    v.exchangePassword = w.exchangePassword;
    v.exchangeUrl = w.exchangeUrl;
    v.exchangeRefreshToken = w.exchangeRefreshToken;
    v.exchangeIsOffice365 = w.exchangeIsOffice365;
    v.useLongEmailRecipientFormat = ui.chbUseLongEmailFormat->isChecked();
    v.browseFaxes = ui.chbBrowseFaxes->isChecked();
    v.useProxyUsers = ui.chbUseProxyUsers->isChecked();

    // Removes the two-character marker fillPrinters appended. qMin stops a text shorter than two
    // characters, such as that of an empty combo, from being chopped past its start.
    v.faxprinter =
        ui.cmbChooseFaxPrinter->currentText().chopped(qMin(2, int(ui.cmbChooseFaxPrinter->currentText().size())));
    v.sendQualitaet = ui.rbLowQuality->isChecked() ? 0 : 1;
    // An unchecked dithering group saves 5; see tagOf.
    v.printerDitherings = tagOf(ui.blackIceDithering);
    v.pdfCreatorPrinterDitherings = tagOf(ui.pdfCreatorDithering);

    v.faxserver = ui.edFaxServerEmail->text();
    v.sendStatusMailWhenOK = ui.chbSuccessfulNotification->isChecked();
    v.sendStatusMailWhenOKPdf = ui.chbSuccessfulNotificationWithCopy->isChecked();
    v.sendStatusMailWhenError = ui.chbErrorNotification->isChecked();
    v.isIP = ui.rbTCPIP->isChecked();
    v.serverIP = ui.edFaxServerHost->text();
    v.serverPort = ui.edlFaxServerPort->text();
    v.sharedFolder = ui.edTemplateFolder->text();

    // Profile fields are read only if the Profiles page was loaded in this opening; otherwise both
    // template choices are saved as empty optionals.
    if (m_profilesLoaded) {
        takeProfileFields();
        v.senderName = ui.edProfileFrom->text();
        v.senderCompany = ui.edProfileCompany->text();
        v.senderTelephone = ui.edProfileTelephone->text();
        v.senderFax = ui.edProfileFaxnumber->text();
        // A combo with no current item gives nullopt rather than an id of 0.
        v.defaultTemplateClient = ui.cmbProfileTemplate->currentIndex() >= 0
                                      ? std::optional<int>(ui.cmbProfileTemplate->currentData().toInt())
                                      : std::nullopt;
        v.defaultEnclosuTemplate = ui.cmbProfileEnclosure->currentIndex() >= 0
                                       ? std::optional<int>(ui.cmbProfileEnclosure->currentData().toInt())
                                       : std::nullopt;
    } else {
        v.defaultTemplateClient.reset();
        v.defaultEnclosuTemplate.reset();
    }

    v.selectedAddressBooks = selectedAddressBooksText();
    v.cacheEnabled = ui.rbCacheAll->isChecked();
    v.cacheInterval = ui.cmbChooseCacheInterval->currentIndex();

    v.scanEngineEnabled = ui.chbEnableScanEngine->isChecked();
    v.scanDir = ui.edScanfolder->text();
    v.errorDir = ui.edErrorFolder->text();

    v.faxBodyTextStyle = ui.UrbFaxBodyRTFText->isChecked() ? 1 : 0;
    v.canEditSenderInfo = ui.UchbCanEditProfileInfo->isChecked();
    return v;
}

// Before testing, it offers to create an enabled scan folder that does not exist yet; a failed
// mkpath is reported but does not stop the test. A field counts only if the current choices need
// it, its page was opened in this opening and it is enabled. The first one that is empty opens its
// page, takes the focus, shows text 450 and makes the method return false.
bool TConfigForm::checkRequiredFields()
{
    struct Required
    {
        TConfigPage page;
        QLineEdit *edit;
        bool needed;
    };
    const TConfigPage account = TConfigPage::Account;
    // Proxy host and port are required only for Gmail and SMTP accounts with the proxy switched
    // on.
    const bool proxied = ui.cmbChooseProvider->currentIndex() == GMailConnection ||
                         ui.cmbChooseProvider->currentIndex() == SMTPConnection;
    const bool smtp = ui.cmbChooseProvider->currentIndex() == SMTPConnection;
    const Required fields[] = {
        {TConfigPage::System, ui.edTempFolder, ui.rbUseFolder->isChecked()},
        {account, ui.edSMTPSenderEmail, smtp},
        {account, ui.edProxyHost, proxied && ui.chbEnabledProxy->isChecked()},
        {account, ui.edProxyPort, proxied && ui.chbEnabledProxy->isChecked()},
        {TConfigPage::Server, ui.edFaxServerEmail, true},
        {TConfigPage::Server, ui.edFaxServerHost, ui.rbTCPIP->isChecked()},
        {TConfigPage::Server, ui.edlFaxServerPort, ui.rbTCPIP->isChecked()},
        {TConfigPage::Server, ui.edTemplateFolder, ui.rbTemplateFolder->isChecked()},
        {TConfigPage::ScanEngine, ui.edScanfolder, ui.chbEnableScanEngine->isChecked()},
    };
    // a scan folder that does not exist yet is offered to be made
    const QString scanFolder = ui.edScanfolder->text().trimmed();
    // The question names the folder, and Yes (making it) is the default: that is what the user typed.
    if (m_opened[std::size_t(TConfigPage::ScanEngine)] && ui.chbEnableScanEngine->isChecked() &&
        !scanFolder.isEmpty() && !QFileInfo::exists(scanFolder) &&
        ShowSystemMessageBox(this, GetLanguageText(20015), scanFolder + QStringLiteral("\n\n") + GetLanguageText(454),
                             TMessageIcon::Question, TMessageButtons::YesNo) == 6 &&
        !QDir().mkpath(scanFolder))
        ShowSystemMessageBox(this, GetLanguageText(218), FormatText(GetLanguageText(90552), {scanFolder}),
                             TMessageIcon::Error);
    for (const Required &r : fields) {
        if (!r.needed || !m_opened[std::size_t(r.page)] || !r.edit->isEnabled())
            continue;
        const QString text = r.edit->text().trimmed();
        // The sender e-mail must also contain '@'. For example, "faxserver" is not empty but still
        // stops the save, just like an empty field.
        if (!text.isEmpty() && (r.edit != ui.edSMTPSenderEmail || text.contains(QLatin1Char('@'))))
            continue;
        OpenPage(r.page);
        r.edit->setFocus();
        ShowStandardMessageBox(this, QString(), GetLanguageText(450), 2, false);
        return false;
    }
    return true;
}

// Confirms a pending new profile first; while a profile is still being added after that, nothing
// is saved. It then checks the fields and passes the stored values, the shown values, the opened
// pages and, once loaded, the profiles to the saver. It returns true only when the saver reports
// Saved, after which the window hides.
bool TConfigForm::btnSaveClick()
{
    if (m_addingProfile)
        ConfirmNewProfile();
    if (m_addingProfile || !checkRequiredFields())
        return false;
    TConfigSaveInput input;
    input.stored = m_stored;
    input.shown = collect();
    input.opened = m_opened;
    input.isAdmin = _isRunByAdmin;
    input.ownerEmail = m_ownerEmail;
    // The profile list and the chosen entry reach the saver only if the Profiles page was loaded;
    // otherwise those input fields stay as constructed.
    if (m_profilesLoaded) {
        input.profiles = &_profilesList;
        input.selectedProfile = ui.cmbProfilesList->currentIndex();
    }
    // This warning is shown before saving and does not stop the save.
    if (m_opened[std::size_t(TConfigPage::Account)] && input.shown.accountType == ExchangeConnection &&
        !input.shown.exchangeIsOffice365 &&
        EwsUrlCompletion::IsPlainHttpWithPassword(input.shown.exchangeUrl, input.shown.exchangePassword))
        ShowSystemMessageBox(this, GetLanguageText(263), GetLanguageText(kPlainHttpExchange), TMessageIcon::Warning);

    TSettingsConfigStore store;
    TSettingsProfileStore profiles;
    TControllerConfigTarget target(m_controller, this);
    TConfigSaver saver(store, profiles, target);
    TConfigInputError inputError;
    TConfigSaveResult result = TConfigSaveResult::Refused;
    // The window stays disabled while the saver runs. It is enabled again both after a registry
    // exception, which is shown and ends the save, and after a normal return.
    setEnabled(false);
    try {
        result = saver.Save(input, inputError);
    } catch (const ERegistryException &e) {
        setEnabled(true);
        ShowSystemMessageBox(this, GetLanguageText(218), e.Message(), TMessageIcon::Error);
        return false;
    }
    setEnabled(true);
    // The saver names a page and the object name of the offending field. The page is opened, and
    // the field is focused if a child of that name exists.
    if (result == TConfigSaveResult::InvalidInput) {
        OpenPage(inputError.page);
        auto *field = findChild<QLineEdit *>(inputError.field);
        if (field)
            field->setFocus();
        // what the login and password lack is said beside them, where the user types
        if (field == ui.edSMTPLogin || field == ui.edSMTPPassword) {
            ui.lblSMTPCredentialsMissing->setText(inputError.message);
            ui.lblSMTPCredentialsMissing->show();
        } else {
            ShowStandardMessageBox(this, QString(), inputError.message, 2, false);
        }
        return false;
    }
    // Refused or any other result keeps the window open, with no message from this method.
    if (result != TConfigSaveResult::Saved)
        return false;
    // The process proxy and the loaded language now match the saved state, so a later Cancel
    // restores neither.
    m_processProxyChanged = false;
    _languageIsChanged = false;
    hide();
    return true;
}

// Sets the process proxy back to the stored host, port and switch, only if m_processProxyChanged
// shows that something changed it during this opening.
void TConfigForm::restoreProcessProxy()
{
    if (!m_processProxyChanged)
        return;
    TWindowsInternetSettings::SetProxyForCurrentProcess(m_stored.proxyHost, m_stored.proxyPort, m_stored.proxyEnabled);
    m_processProxyChanged = false;
}

// An unconfirmed new profile is taken to be the combo's last entry; it is removed and the first
// profile is shown. Then the proxy and the language go back to what they were when the window
// opened, and the window hides without saving.
void TConfigForm::btnCancelClick()
{
    if (m_addingProfile) {
        const int newEntry = ui.cmbProfilesList->count() - 1;
        endNewProfile();
        ui.cmbProfilesList->removeItem(newEntry);
        ui.cmbProfilesList->setCurrentIndex(0);
        showProfile(0);
    }
    _canClose = true;
    restoreProcessProxy();
    if (_languageIsChanged) {
        LoadLanguage(_language);
        _languageIsChanged = false;
        if (m_controller)
            m_controller->DesignLanguage();
    }
    hide();
}

void TConfigForm::closeEvent(QCloseEvent *event)
{
    // Save and Cancel hide the window; any other close (title bar, the window manager's Alt+F4)
    // leaves without saving, which is Cancel.
    btnCancelClick();
    // Any hint window that is showing is hidden together with the settings window.
    if (TQuorvaneHintWindow *hint = TQuorvaneHintWindow::Instance())
        hint->HideHint();
    event->accept();
}

void TConfigForm::keyPressEvent(QKeyEvent *event)
{
    // Escape and Alt+F4 cancel and stop here; every other key goes on to the base form.
    if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_F4 && event->modifiers() & Qt::AltModifier)) {
        btnCancelClick();
        return;
    }
    TQuorvaneForm::keyPressEvent(event);
}

// Returning true swallows the event; everything not swallowed goes on to the base form.
bool TConfigForm::eventFilter(QObject *watched, QEvent *event)
{
    // A double click opens the chooser only on an enabled folder field, so fields locked by the
    // ini stay as they are.
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (QLineEdit *folder : {ui.edTempFolder, ui.edTemplateFolder, ui.edScanfolder, ui.edErrorFolder})
            if (watched == folder && folder->isEnabled()) {
                chooseFolder(folder);
                return true;
            }
    }
    // The focus leaving the profile combo during a new-name entry is passed to newProfileLeft with
    // its reason; the event is not consumed.
    if (event->type() == QEvent::FocusOut && m_addingProfile && watched == ui.cmbProfilesList)
        newProfileLeft(static_cast<QFocusEvent *>(event)->reason());
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Up and Down are swallowed while the new name is typed, so the combo cannot step to
        // another profile halfway through.
        if (m_addingProfile && watched == ui.cmbProfilesList->lineEdit() &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down))
            return true;
        // Enter confirms the new name only; it must not reach the window's default button (Save)
        if (m_addingProfile && (watched == ui.cmbProfilesList->lineEdit() || watched == ui.cmbProfilesList) &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            ConfirmNewProfile();
            return true;
        }
        const QString text = key->text();
        const bool folder = watched == ui.edTempFolder || watched == ui.edTemplateFolder ||
                            watched == ui.edScanfolder || watched == ui.edErrorFolder;
        // Only printable characters are tested, so Backspace, arrows and shortcuts always pass;
        // folder fields are never filtered.
        if (!folder && !text.isEmpty() && text[0].isPrint()) {
            const QChar c = text[0];
            const bool port = watched == ui.edlFaxServerPort || watched == ui.edProxyPort || watched == ui.edSMTPPort;
            // Example: typing 'a' in a port field is swallowed, while '8' passes.
            if (port && !IsDigitChar(c) && !IsBackspaceOrDot(c))
                return true;
            if (!port && IsInvalidNameChar(c))
                return true;
        }
    }
    return TQuorvaneForm::eventFilter(watched, event);
}

// Opens a directory chooser that starts at the field's current text. Cancelling, or getting no
// selection, leaves the field unchanged. An accepted folder is created if missing and written back
// ending in '/'; for example, choosing C:/Fax sets the field to "C:/Fax/".
void TConfigForm::chooseFolder(QLineEdit *edit)
{
    QFileDialog dialog(this, GetLanguageText(80200), edit->text());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    FileDialogColumns::ShowWhole(dialog);
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString folder = dialog.selectedFiles().first();
    QDir().mkpath(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    edit->setText(folder);
}
