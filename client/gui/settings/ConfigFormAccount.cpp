// The Account and Address book pages of the settings window.

#include "client/core/FaxClientController.h"
#include "client/gui/settings/ConfigForm.h"
#include "client/gui/settings/OAuthAuthorizeForm.h"
#include "client/gui/widgets/FaxBitBtn.h"
#include "client/settings/EwsUrlCompletion.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/GroupWisePresence.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextHelpers.h"
#include "transports/core/AbstractTransportLayer.h"
#include "transports/proxy/ProxyChoice.h"
#include "transports/proxy/WindowsInternetSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

namespace {

const QString kExchangeOnlineUrl = QStringLiteral("https://outlook.office365.com/EWS/Exchange.asmx");

// Default SignInRunner, installed by connectAccountPage. It shows a modal TOAuthAuthorizeForm and
// returns false when the form is not accepted; in that case email and refreshToken keep whatever
// the caller passed in.
bool runSignIn(QWidget *owner, int kind, const TConfigValues &proxy, QString &email, QString &refreshToken)
{
    // Google takes the proxy of the fields; Microsoft only the desktop's, when the setting is on
    // without a host (switched on with empty values, the sign-in uses the desktop's proxy).
    const bool useProxy = kind == 1 ? proxy.proxyEnabled
                                    : TProxyChoice{proxy.proxyEnabled, proxy.proxyHost, {}, {}, {}}.UsesSystemProxy();
    // Only Google receives the host, port, login and password from the fields. Microsoft receives
    // empty strings, so any proxy it uses comes from the desktop settings chosen by
    // UsesSystemProxy above.
    TOAuthAuthorizeForm form(owner, kind, useProxy, kind == 1 ? proxy.proxyHost : QString(),
                             kind == 1 ? proxy.proxyPort : QString(), kind == 1 ? proxy.proxyLogin : QString(),
                             kind == 1 ? proxy.proxyPassword : QString());
    if (ShowModal(&form) != QDialog::Accepted)
        return false;
    email = form.UserEmail();
    refreshToken = form.RefreshToken();
    return true;
}

} // namespace

// Installs runSignIn as the runner, so a test's SetSignInRunner has to come after this call or it
// is overwritten.
void TConfigForm::connectAccountPage()
{
    m_signIn = runSignIn;
    connect(ui.cmbChooseProvider, &QComboBox::currentIndexChanged, this, [this] { cmbChooseProviderChange(); });
    connect(ui.UcmbExchangeIsOffice365, &QComboBox::currentIndexChanged, this,
            [this] { UcmbExchangeIsOffice365Change(); });
    // textEdited fires only for user typing, not for setText, so UedtEWSUrlChange writing the
    // completed text back does not call itself again.
    connect(ui.UedtEWSUrl, &QLineEdit::textEdited, this, [this](const QString &text) { UedtEWSUrlChange(text); });
    connect(ui.UbtnSigninGoogle, &QPushButton::clicked, this, &TConfigForm::UbtnSigninGoogleClick);
    connect(ui.UbtnExchangeOAuth2, &QPushButton::clicked, this, &TConfigForm::UbtnExchangeOAuth2Click);
    connect(ui.UbtnRecacheAddressBooks, &QPushButton::clicked, this, [this] { UbtnRecacheAddressBooksClick(); });
}

// The fields of the transport shown so far go into the working copies, so switching between
// transports keeps what was typed.
void TConfigForm::takeAccountFields(int type)
{
    // Gmail and SMTP share one set of proxy values in m_work. A host typed while Gmail is shown
    // therefore reappears when SMTP is chosen.
    auto takeProxy = [this] {
        m_work.proxyEnabled = ui.chbEnabledProxy->isChecked();
        m_work.proxyHost = ui.edProxyHost->text();
        m_work.proxyPort = ui.edProxyPort->text();
        m_work.proxyLogin = ui.edProxyLogin->text();
        m_work.proxyPassword = ui.edProxyPassword->text();
    };
    // GroupWise and any other index fall to default, so nothing is read for them.
    switch (type) {
    case GMailConnection:
        m_work.gmailLogin = ui.edGmailLogin->text();
        takeProxy();
        break;
    case ExchangeConnection:
        m_work.exchangeLogin = ui.UedtEWSLogin->text();
        m_work.exchangePassword = ui.UedtEWSPassword->text();
        m_work.exchangeUrl = ui.UedtEWSUrl->text();
        // Index 1 is the online choice, the same index UcmbExchangeIsOffice365Change tests.
        m_work.exchangeIsOffice365 = ui.UcmbExchangeIsOffice365->currentIndex() == 1;
        break;
    case SMTPConnection:
        m_work.smtpHost = ui.edSMTPHost->text();
        m_work.smtpPort = ui.edSMTPPort->text();
        m_work.smtpSenderEmail = ui.edSMTPSenderEmail->text();
        m_work.smtpLogin = ui.edSMTPLogin->text();
        m_work.smtpPassword = ui.edSMTPPassword->text();
        m_work.smtpSSLEnabled = ui.chbSMTPSSLEnabled->isChecked();
        m_work.smtpAuthenticationEnabled = ui.chbSMTPAuthenticationEnabled->isChecked();
        takeProxy();
        break;
    default:
        break;
    }
}

// Shows the panels of one transport and fills its controls from m_work, the counterpart of
// takeAccountFields. Only Gmail and SMTP show the proxy panel.
void TConfigForm::showAccountFields(int type)
{
    const bool groupWise = type == GWConnection;
    const bool proxied = type == GMailConnection || type == SMTPConnection;
    ui.pnlGWSettings->setVisible(groupWise);
    ui.pnlGmailSettings->setVisible(type == GMailConnection);
    ui.UpnlEWSExchangeSettings->setVisible(type == ExchangeConnection);
    ui.pnlSMTPSettings->setVisible(type == SMTPConnection);
    ui.pnlProxySettings->setVisible(proxied);
    ui.lblProxySettings->setVisible(proxied);
    // SMTP has no address books, so its page button is disabled.
    ui.pageButtons[std::size_t(TConfigPage::AddressBook)]->setEnabled(type != SMTPConnection);
    ui.lblProviderSettings->setText(AccountLabel(ui.cmbChooseProvider->itemText(type)));

    // GroupWise chosen but not installed: the three GroupWise boxes and Save are disabled and the
    // warning is shown until another transport is picked.
    const bool blocked = groupWise && !IsGroupWiseInstalled();
    for (QWidget *w : {static_cast<QWidget *>(ui.chbUseLongEmailFormat), static_cast<QWidget *>(ui.chbBrowseFaxes),
                       static_cast<QWidget *>(ui.chbUseProxyUsers)})
        w->setEnabled(!blocked);
    ui.lblGroupWiseWarning->setVisible(blocked);
    ui.btnSave->setEnabled(!blocked);

    // The flag is saved and put back rather than cleared, so a caller that is itself filling stays
    // flagged after this returns.
    const bool filling = m_filling;
    m_filling = true;
    if (proxied) {
        ui.chbEnabledProxy->setChecked(m_work.proxyEnabled);
        ui.edProxyHost->setText(m_work.proxyHost);
        ui.edProxyPort->setText(m_work.proxyPort);
        ui.edProxyLogin->setText(m_work.proxyLogin);
        ui.edProxyPassword->setText(m_work.proxyPassword);
    }
    if (type == GMailConnection)
        ui.edGmailLogin->setText(m_work.gmailLogin);
    if (type == ExchangeConnection) {
        ui.UedtEWSLogin->setText(m_work.exchangeLogin);
        ui.UedtEWSPassword->setText(m_work.exchangePassword);
        ui.UedtEWSUrl->setText(m_work.exchangeUrl);
        ui.UcmbExchangeIsOffice365->setCurrentIndex(m_work.exchangeIsOffice365 ? 1 : 0);
        // setCurrentIndex emits currentIndexChanged only when the index actually changes. The
        // direct call applies the read-only state, visibility and the fixed URL even when the
        // index already matches.
        UcmbExchangeIsOffice365Change();
    }
    if (type == SMTPConnection) {
        ui.edSMTPHost->setText(m_work.smtpHost);
        ui.edSMTPPort->setText(m_work.smtpPort);
        ui.edSMTPSenderEmail->setText(m_work.smtpSenderEmail);
        ui.edSMTPLogin->setText(m_work.smtpLogin);
        ui.edSMTPPassword->setText(m_work.smtpPassword);
        ui.chbSMTPSSLEnabled->setChecked(m_work.smtpSSLEnabled);
        ui.chbSMTPAuthenticationEnabled->setChecked(m_work.smtpAuthenticationEnabled);
    }
    m_filling = filling;
    applyEnabling();
}

// m_shownAccountType starts at -1, so the first call has nothing to save. For example, with SMTP
// shown and Gmail picked, the SMTP controls go into m_work first, then the Gmail controls are
// filled from m_work.
void TConfigForm::cmbChooseProviderChange()
{
    const int type = ui.cmbChooseProvider->currentIndex();
    // When the index is unchanged, the controls are refilled from m_work without being read first.
    if (m_shownAccountType >= 0 && m_shownAccountType != type)
        takeAccountFields(m_shownAccountType);
    m_shownAccountType = type;
    showAccountFields(type);
    showSystemGroupWiseBoxes();
}

// The online choice makes the login read-only with a button-coloured background, since the sign-in
// supplies it. It hides password and URL, shows the OAuth button and forces the URL to
// kExchangeOnlineUrl.
void TConfigForm::UcmbExchangeIsOffice365Change()
{
    const bool online = ui.UcmbExchangeIsOffice365->currentIndex() == 1;
    ui.UedtEWSLogin->setReadOnly(online);
    QPalette palette = ui.UedtEWSLogin->palette();
    palette.setColor(QPalette::Base, online ? palette.color(QPalette::Button) : QPalette().color(QPalette::Base));
    ui.UedtEWSLogin->setPalette(palette);
    for (QWidget *w : {static_cast<QWidget *>(ui.lblEWSPassword), static_cast<QWidget *>(ui.UedtEWSPassword),
                       static_cast<QWidget *>(ui.lblEWSUrl), static_cast<QWidget *>(ui.UedtEWSUrl)})
        w->setVisible(!online);
    ui.UbtnExchangeOAuth2->setVisible(online);
    if (online)
        ui.UedtEWSUrl->setText(kExchangeOnlineUrl);
}

// When the completion adds text, the added part is selected, so continued typing replaces it;
// otherwise the cursor moves to the end.
void TConfigForm::UedtEWSUrlChange(const QString &text)
{
    const TEwsUrlCompletion completion = EwsUrlCompletion::Complete(text);
    // Nothing to complete: returning here leaves the cursor where the user put it.
    if (completion.text == text && completion.selectionStart < 0)
        return;
    ui.UedtEWSUrl->setText(completion.text);
    if (completion.selectionStart >= 0)
        ui.UedtEWSUrl->setSelection(completion.selectionStart, completion.selectionLength);
    else
        ui.UedtEWSUrl->setCursorPosition(int(completion.text.size()));
}

// The title text is 482 for kind 1 and 491 for any other kind.
bool TConfigForm::announceSignIn(int kind)
{
    // Only a sign-in that can start announces the browser.
    if (!TOAuthSignIn::HasClientIdentifier(kind)) {
        ShowSystemMessageBox(this, GetLanguageText(kind == 1 ? 482 : 491),
                             GetLanguageText(TOAuthSignIn::NoClientIdentifierText), TMessageIcon::Warning);
        return false;
    }
    ShowSystemMessageBox(this, GetLanguageText(90571), GetLanguageText(483) + QLatin1Char('\n') + GetLanguageText(484),
                         TMessageIcon::Warning);
    return true;
}

// The process proxy is set from m_work even when the sign-in fails or is dismissed, and
// m_processProxyChanged records that it was changed.
void TConfigForm::UbtnSigninGoogleClick()
{
    if (!announceSignIn(1))
        return;
    // m_work's proxy values are otherwise updated only when the transport changes, so without this
    // the sign-in would use the values from before the latest edits.
    takeAccountFields(GMailConnection);
    QString email, token;
    if (m_signIn && m_signIn(this, 1, m_work, email, token)) {
        ui.edGmailLogin->setText(email);
        m_work.gmailLogin = email;
        m_work.gmailRefreshToken = token;
    }
    // the sign-in used these values; Cancel puts the stored ones back
    TWindowsInternetSettings::SetProxyForCurrentProcess(m_work.proxyHost, m_work.proxyPort, m_work.proxyEnabled);
    m_processProxyChanged = true;
}

// Passes m_work as it is, without reading the controls first, and leaves the process proxy
// unchanged.
void TConfigForm::UbtnExchangeOAuth2Click()
{
    if (!announceSignIn(2))
        return;
    QString email, token;
    if (m_signIn && m_signIn(this, 2, m_work, email, token)) {
        ui.UedtEWSLogin->setText(email);
        m_work.exchangeLogin = email;
        m_work.exchangeRefreshToken = token;
    }
}

// Fills the checkable book list for the running transport, opening the connection first when it is
// closed. It returns false, with a message box on most failures, when no controller, transport,
// owner or book list can be had.
bool TConfigForm::loadAddressBooksPage()
{
    ui.UchklstAddressBooksForNameCompletion->clear();
    // Recorded before any step can fail, so a failed load still counts as loaded for this
    // transport.
    m_addressBooksLoadedFor = ui.cmbChooseProvider->currentIndex();
    if (!m_controller)
        return false;
    auto showError = [this](const TErrorObject &error) {
        ShowSystemMessageBox(this, GetLanguageText(218), error.FErrorMessage, TMessageIcon::Error);
        return false;
    };
    IClientTransport *layer = m_controller->TransportLayer();
    TErrorObject error;
    if (!layer || !layer->IsConnectionOpen()) {
        // A call that succeeds but leaves layer null is also shown as an error, with whatever the
        // error object holds.
        if (!m_controller->GetTransportLayer(layer, error) || !layer)
            return showError(error);
    }
    TOwnerInfo owner;
    if (!layer->GetOwnerInfo(owner, true, error))
        return showError(error);
    m_ownerEmail = owner.EmailAddress;
    QString selection;
    // With no stored value for this owner, the default of the transport kind is used; SMTP and
    // other indexes leave the selection empty.
    if (!GetListOfSelectedAddressBooksValue(owner.EmailAddress, selection)) {
        switch (ui.cmbChooseProvider->currentIndex()) {
        case GWConnection:
            selection = GetListOfSelectedGWBooks();
            break;
        case GMailConnection:
            selection = GetListOfSelectedGmailBooks();
            break;
        case ExchangeConnection:
            selection = GetListOfSelectedExchangeBooks();
            break;
        default:
            break;
        }
    }
    // Kept so that selectedAddressBooksText can return it while the page is unopened.
    m_stored.selectedAddressBooks = selection;
    TAbstractTransportLayer *transport = layer->Layer();
    // No message is shown on this path.
    if (!transport)
        return false;
    QStringList *books = nullptr;
    // The list is allocated by the callee: it is deleted here on failure, and otherwise owned by
    // the unique_ptr below.
    if (!transport->GetAddressBookList(books, error)) {
        delete books;
        return showError(error);
    }
    const std::unique_ptr<QStringList> owned(books);
    const QStringList chosen = SplitSemicolonList(selection);
    // A null list adds no items. For example, selection "A;B" with books A and C gives A checked
    // and C unchecked.
    for (const QString &name : owned ? *owned : QStringList()) {
        auto *item = new QListWidgetItem(name, ui.UchklstAddressBooksForNameCompletion);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(chosen.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
    return true;
}

// An unopened page returns the stored text unchanged. Otherwise each checked name is followed by a
// semicolon, so A and C checked gives "A;C;", and none checked gives an empty string.
QString TConfigForm::selectedAddressBooksText() const
{
    if (!m_opened[std::size_t(TConfigPage::AddressBook)])
        return m_stored.selectedAddressBooks;
    QString text;
    for (int i = 0; i < ui.UchklstAddressBooksForNameCompletion->count(); ++i) {
        const QListWidgetItem *item = ui.UchklstAddressBooksForNameCompletion->item(i);
        if (item->checkState() == Qt::Checked)
            text += item->text() + QLatin1Char(';');
    }
    return text;
}

// Reloads the cache with the current cache setting and its interval converted to milliseconds;
// does nothing without a controller.
void TConfigForm::UbtnRecacheAddressBooksClick()
{
    if (m_controller)
        m_controller->LoadDataForCache(GetCacheEnabled(), CacheIntervalToMs(GetCacheInterval()));
}
