#pragma once

#include "client/compose/SenderList.h"
#include "client/gui/settings/ConfigFormUi.h"
#include "client/settings/ConfigValues.h"
#include "commons_clients/forms/QuorvaneForm.h"

#include <QPointer>
#include <QStringList>

#include <array>
#include <functional>

class TErrorObject;

class TFaxClientController;
class TQuorvaneHintWindow;

// The client's settings window: eight pages, filled from the settings on every showing, saving
// only the pages the user opened (see TConfigSaver). One instance per process, hidden on closing.
class TConfigForm : public TQuorvaneForm
{
    Q_OBJECT
public:
    explicit TConfigForm(TFaxClientController *controller, QWidget *owner = nullptr);
    ~TConfigForm() override;

    // The controller's way to the window: created on first use, then shown or brought forward.
    static bool OpenForController(TFaxClientController &controller);
    // The window of the process, when one was created.
    static TConfigForm *Instance();
    static void DestroyInstance();

    // The browser sign-in (kind 1 Google, 2 Microsoft) with the proxy values to use; true with
    // the account's address and refresh token when the user signed in. Tests replace it.
    using SignInRunner = std::function<bool(QWidget *owner, int kind, const TConfigValues &proxy, QString &email,
                                            QString &refreshToken)>;
    void SetSignInRunner(SignInRunner runner) { m_signIn = std::move(runner); }

    const TConfigFormUi &Ui() const { return ui; }
    void DesignLanguage();
    void OpenPage(TConfigPage page);
    bool PageOpened(TConfigPage page) const { return m_opened[std::size_t(page)]; }
    // True when the values were stored (the window then closes).
    bool btnSaveClick();
    void btnCancelClick();
    void btnAddProfilClick();
    // Enter in the name list while a new name is typed.
    void ConfirmNewProfile();
    void btnDeleteProfilClick();
    void UbtnSigninGoogleClick();
    void UbtnExchangeOAuth2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Filling and reading the controls.
    void FormShow();
    void fillControls(const TConfigValues &v);
    TConfigValues collect();
    void applyLocks();
    void fillPrinters(const QString &stored);
    // "<kind> account" as the language writes the compound.
    static QString AccountLabel(const QString &kind);
    void showSystemGroupWiseBoxes();
    void lockAccountKindWhileFaxWindowsOpen();
    // Says that the browser opens for a sign-in of that kind (1 Google, 2 Microsoft), or why
    // no sign-in can start; true when it can.
    bool announceSignIn(int kind);
    void languageChosen();
    void applyEnabling();

    // Account and address book pages.
    void connectAccountPage();
    void cmbChooseProviderChange();
    void takeAccountFields(int type);
    void showAccountFields(int type);
    void UcmbExchangeIsOffice365Change();
    void UedtEWSUrlChange(const QString &text);
    bool loadAddressBooksPage();
    // The mailbox owner and the address books of the running transport; waits on the peer.
    bool fetchAddressBooks(QString &ownerEmail, QStringList &books, TErrorObject &error);
    void UbtnRecacheAddressBooksClick();
    QString selectedAddressBooksText() const;

    // Profiles page.
    void connectProfilesPage();
    void loadProfilesPage();
    void showProfile(int index);
    void takeProfileFields();
    void endNewProfile();

    bool checkRequiredFields();
    void chooseFolder(QLineEdit *edit);
    // The profile list lost the focus while a new name is typed.
    void newProfileLeft(Qt::FocusReason reason);
    void restoreProcessProxy();

    TConfigFormUi ui;
    TFaxClientController *m_controller;
    SignInRunner m_signIn;
    std::array<bool, kConfigPageCount> m_opened{};
    TConfigValues m_stored; // as filled
    TConfigValues m_work;   // working copies of the account values
    int m_shownAccountType = -1;
    TSenderList _profilesList;
    QStringList _languagesList;
    bool _languageIsChanged = false;
    QString _language;
    bool _canClose = true;
    int _lastSelectedProfile = -1;
    bool m_profilesLoaded = false;
    bool m_addingProfile = false;
    int _accountType = 0;
    bool _noRightsToChangePrintersSettings = false;
    bool _isRunByAdmin = false;
    bool _previousUseIni = false;
    bool m_processProxyChanged = false;
    int m_addressBooksLoadedFor = -1;
    QString m_ownerEmail;
    bool m_filling = false;
};
