/*
 * Exercises the settings form's pages through their named child widgets. The controller runs on
 * test services, in a sandbox, with a fake presenter that records every box and returns the answer
 * a test sets. SetUp stores three sender profiles (Sales, a default with ID -5, Support) and a fax
 * server address before the controller and form are built. Tests open pages with OpenPage, type or
 * set values, call the button handlers directly or click them, and then read the stored settings
 * back through the Get functions or the registry file. Some tests swap in their own transport
 * factory or sign-in runner to see what the form asks of them.
 */
#include "client/gui/settings/ConfigForm.h"
#include "client/core/FaxClientController.h"
#include "client/core/MainWindowHooks.h"
#include "client/settings/ConfigSaver.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/GroupWisePresence.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/common/FakeAddressBookTransport.h"
#include "tests/client/common/FakeClientServices.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/TestSupport.h"
#include "transports/oauth/OAuthRegistration.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkProxy>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class ConfigFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Profile 2 takes its name from text 32. The expected lists show it stored as "Default"
        // with ID -5.
        ASSERT_TRUE(LoadEnglishTexts());
        SetProfileSenderProfil(1, "Sales");
        SetProfileSenderProfileID(1, "0");
        SetProfileSenderName(1, "Sales Team");
        SetProfileSenderProfil(2, GetLanguageText(32));
        SetProfileSenderProfileID(2, "-5");
        SetProfileSenderProfil(3, "Support");
        SetProfileSenderProfileID(3, "0");
        SetFaxserver("<TO>@fax.example.test");
        controller = std::make_unique<TFaxClientController>(
            TestControllerServices(sandbox.path("work/"), std::make_shared<TFakeTransportFactory>(), dialogs));
        form = std::make_unique<TConfigForm>(controller.get());
        form->show();
    }
    // The application proxy is process-wide in Qt. It is reset so that a proxy applied during a
    // sign-in cannot leak into later tests.
    void TearDown() override { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }

    // Looks a child up by object name. When the child is missing, the test is failed without being
    // stopped, the name is reported, and nullptr is returned to the caller.
    template <typename T> T *field(const char *name) const
    {
        T *widget = form->findChild<T *>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QComboBox *profiles() const { return field<QComboBox>("cmbProfilesList"); }
    // Reads the stored profiles from slot 1 up to the first empty name, each as "name(ID)", for
    // example "Sales(0)". An empty slot ends the list even if later slots are filled.
    QStringList storedProfiles() const
    {
        QStringList names;
        for (int i = 1; !GetProfileSenderProfil(i).isEmpty(); ++i)
            names << GetProfileSenderProfil(i) + "(" + GetProfileSenderProfileID(i) + ")";
        return names;
    }

    // Declaration order matters here. The scope takes the presenter's address, so the presenter is
    // built first. On destruction the form goes before the controller it was built with, and the
    // sandbox goes last.
    qvtest::Sandbox sandbox;
    qvtest::FakeDialogPresenter presenter;
    TScopedDialogPresenter scope{&presenter};
    std::shared_ptr<TRecordingDialogs> dialogs = std::make_shared<TRecordingDialogs>();
    std::unique_ptr<TFaxClientController> controller;
    std::unique_ptr<TConfigForm> form;
};

} // namespace

TEST_F(ConfigFormTest, ProfileIsDeletedOnlyWhenTheAnswerIsYes)
{
    const struct
    {
        int answer;
        QStringList left;
    } cases[] = {
        {2, {"Sales", "Default", "Support"}}, // box closed
        {7, {"Sales", "Default", "Support"}},
        {6, {"Default", "Support"}},
    };
    // The same first profile is deleted with each answer in turn. Answers 2 and 7 leave the list
    // whole; only 6 removes Sales.
    for (const auto &c : cases) {
        form->OpenPage(TConfigPage::Profiles);
        // The list is reselected each time because an earlier case may have changed it.
        profiles()->setCurrentIndex(0);
        presenter.answer = c.answer;
        form->btnDeleteProfilClick();
        QStringList left;
        for (int i = 0; i < profiles()->count(); ++i)
            left << profiles()->itemText(i);
        EXPECT_EQ(left, c.left) << c.answer;
    }
    // Saving writes the two remaining profiles into slots 1 and 2, with their IDs.
    ASSERT_TRUE(form->btnSaveClick());
    EXPECT_EQ(storedProfiles(), (QStringList{"Default(-5)", "Support(0)"}));
}

TEST_F(ConfigFormTest, NewProfileIsAddedOnceAndStoredWithTheFirstTemplates)
{
    form->OpenPage(TConfigPage::Profiles);
    EXPECT_EQ(field<QLineEdit>("edProfileFrom")->text(), "Sales Team");
    // While a name is typed, the combo is editable and Save is disabled. Return confirms the name
    // and selects it.
    for (const char *typed : {"Billing", "Sales"}) {
        form->btnAddProfilClick();
        ASSERT_TRUE(profiles()->isEditable());
        EXPECT_FALSE(field<QPushButton>("btnSave")->isEnabled());
        QTest::keyClicks(profiles()->lineEdit(), typed);
        QTest::keyClick(profiles()->lineEdit(), Qt::Key_Return);
        EXPECT_FALSE(profiles()->isEditable());
        EXPECT_EQ(profiles()->currentText(), typed);
    }
    // "Billing" is appended as a fourth profile. "Sales" matches an existing one, which is
    // selected instead of duplicated.
    EXPECT_EQ(profiles()->count(), 4) << "typing an existing name selects that profile";
    ASSERT_TRUE(form->btnSaveClick());
    // The new profile is stored with ID 0 and both templates "0". The default profile is the ID of
    // the profile selected last, here Sales with 0.
    EXPECT_EQ(storedProfiles(), (QStringList{"Sales(0)", "Default(-5)", "Support(0)", "Billing(0)"}));
    EXPECT_EQ(GetProfileDefaultTemplate(4), "0");
    EXPECT_EQ(GetProfileEnclosuTemplate(4), "0");
    EXPECT_EQ(GetDefaultProfil(), "0") << "Sales was selected last";
    EXPECT_EQ(GetProfileSenderName(1), "Sales Team");
}

// The default profile shows its name in the current language; a save in German stores the name it
// had, never the German caption.
TEST_F(ConfigFormTest, ASaveInGermanKeepsTheDefaultProfilesStoredName)
{
    // German is loaded from the built Languages folder and set as the language.
    ASSERT_TRUE(LoadLanguage("Deutsch", qvtest::binaryPath("bin/Languages")));
    SetLanguage("Deutsch");
    // The form is rebuilt after the switch, so the new one runs under German texts. The default
    // profile then shows as "Standard".
    form = std::make_unique<TConfigForm>(controller.get());
    form->show();
    form->OpenPage(TConfigPage::Profiles);
    EXPECT_EQ(profiles()->itemText(1), "Standard");
    ASSERT_TRUE(form->btnSaveClick());
    // Although the default profile is shown as "Standard", saving still stores "Default".
    EXPECT_EQ(storedProfiles(), (QStringList{"Sales(0)", "Default(-5)", "Support(0)"}));
    form.reset();
    // English is restored so that later tests start with English texts.
    SetLanguage("English");
    ASSERT_TRUE(LoadEnglishTexts());
}

// "+", a name and Enter, as the hint asks: Enter confirms the name only. The window stays open with
// the new profile selected, and saving stores no empty profile block.
TEST_F(ConfigFormTest, EnterConfirmsANewProfileNameAndKeepsTheWindowOpen)
{
    // a first start: only the default profile, stored with an older ending block
    for (int i = 1; i <= 3; ++i)
        for (const auto set : {SetProfileSenderProfil, SetProfileSenderProfileID, SetProfileSenderName})
            set(i, QString());
    // Only the default profile is left, in slot 1; the loop above emptied every field of slots 1
    // to 3.
    SetProfileSenderProfil(1, GetLanguageText(32));
    SetProfileSenderProfileID(1, "-5");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->OpenPage(TConfigPage::Profiles);
    ASSERT_EQ(profiles()->count(), 1);
    // A real click on the add button with the window active. The typing that follows goes to
    // whatever widget then has focus.
    QTest::mouseClick(field<QToolButton>("btnAddProfil"), Qt::LeftButton);
    ASSERT_TRUE(profiles()->isEditable());
    QTest::keyClicks(QApplication::focusWidget(), "Billing");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Lets any queued handling of Return run before the test checks that the window stayed open.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible()) << "Enter must not save and close the window";
    EXPECT_FALSE(profiles()->isEditable());
    EXPECT_EQ(profiles()->count(), 2);
    EXPECT_EQ(profiles()->currentText(), "Billing");
    EXPECT_TRUE(field<QLineEdit>("edProfileFrom")->isEnabled());
    // The new name exists only in the form until Save is pressed.
    EXPECT_TRUE(GetProfileSenderProfil(2).isEmpty()) << "nothing is stored before Save";

    field<QLineEdit>("edProfileFrom")->setText("Billing Team");
    QTest::mouseClick(field<QPushButton>("btnSave"), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(storedProfiles(), (QStringList{"Default(-5)", "Billing(0)"}));
    EXPECT_EQ(GetProfileSenderName(2), "Billing Team");
    // The registry file is read directly, so the check covers keys that were never written for
    // slots 3 and above, not just values that read back empty.
    const QString stored = QString::fromUtf8(qvtest::readFile(sandbox.userRegistryFile()));
    for (const char *key : {"SenderProfil3=", "SenderProfileID3=", "SenderName3=", "SenderProfil4="})
        EXPECT_FALSE(stored.contains(key, Qt::CaseInsensitive)) << key << "\n" << stored.toStdString();
}

TEST_F(ConfigFormTest, FolderFieldsTakeEveryPathCharacterAndNameFieldsDoNot)
{
    form->OpenPage(TConfigPage::System);
    field<QRadioButton>("rbUseFolder")->setChecked(true);
    // The temp folder field accepts "/" and "." unchanged.
    QTest::keyClicks(field<QLineEdit>("edTempFolder"), "/var/tmp/fax.d/");
    EXPECT_EQ(field<QLineEdit>("edTempFolder")->text(), "/var/tmp/fax.d/");
    form->OpenPage(TConfigPage::Profiles);
    profiles()->setCurrentIndex(0);
    field<QLineEdit>("edProfileFrom")->clear();
    // The sender name drops "/" and ".", so "A/B.C" becomes "ABC".
    QTest::keyClicks(field<QLineEdit>("edProfileFrom"), "A/B.C");
    EXPECT_EQ(field<QLineEdit>("edProfileFrom")->text(), "ABC");
    form->OpenPage(TConfigPage::Server);
    field<QRadioButton>("rbTCPIP")->setChecked(true);
    field<QLineEdit>("edlFaxServerPort")->clear();
    // The port field drops letters but keeps ".", so "4a1.0" becomes "41.0".
    QTest::keyClicks(field<QLineEdit>("edlFaxServerPort"), "4a1.0");
    EXPECT_EQ(field<QLineEdit>("edlFaxServerPort")->text(), "41.0");

    // such a port is refused before anything is stored
    field<QLineEdit>("edFaxServerHost")->setText("fax.example.test");
    // Saving with that port fails: the form stays open, the TCP/IP choice is not stored, and the
    // last box asks for a port from 1 to 65535.
    EXPECT_FALSE(form->btnSaveClick());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(GetIsIP());
    EXPECT_EQ(presenter.shown.last().text, "Please enter a port number from 1 to 65535.");
}

TEST_F(ConfigFormTest, SwitchingTransportsKeepsTheTypedProxy)
{
    form->OpenPage(TConfigPage::Account);
    auto *provider = field<QComboBox>("cmbChooseProvider");
    // The combo's indices are the connection-type values. Each provider's fields keep what was
    // typed when the combo leaves and returns, even when it passes through Exchange in between.
    provider->setCurrentIndex(GMailConnection);
    field<QLineEdit>("edProxyHost")->setText("proxy.example.test");
    provider->setCurrentIndex(SMTPConnection);
    field<QLineEdit>("edSMTPHost")->setText("smtp.example.test");
    provider->setCurrentIndex(ExchangeConnection);
    provider->setCurrentIndex(GMailConnection);
    EXPECT_EQ(field<QLineEdit>("edProxyHost")->text(), "proxy.example.test");
    provider->setCurrentIndex(SMTPConnection);
    EXPECT_EQ(field<QLineEdit>("edSMTPHost")->text(), "smtp.example.test");
}

TEST_F(ConfigFormTest, ProxyOfASignInIsUndoneByCancel)
{
    // A registered client identifier lets the sign-in go as far as the runner.
    SetOAuthRegistration(TOAuthKind::Google, {"client.example.test", "", "", ""});
    // Replaces the browser sign-in. It checks that it gets kind 1 and the proxy typed on the page,
    // then reports failure.
    form->SetSignInRunner([](QWidget *, int kind, const TConfigValues &proxy, QString &, QString &) {
        EXPECT_EQ(kind, 1);
        EXPECT_EQ(proxy.proxyHost, "proxy.example.test");
        return false;
    });
    form->OpenPage(TConfigPage::Account);
    field<QComboBox>("cmbChooseProvider")->setCurrentIndex(GMailConnection);
    field<QCheckBox>("chbEnabledProxy")->setChecked(true);
    field<QLineEdit>("edProxyHost")->setText("proxy.example.test");
    field<QLineEdit>("edProxyPort")->setText("3128");
    form->UbtnSigninGoogleClick();
    // The sign-in has applied the typed proxy application-wide.
    EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), "proxy.example.test");
    // Cancel puts the application proxy back to none and leaves proxy use switched off in the
    // settings.
    form->btnCancelClick();
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    EXPECT_FALSE(GetProxyEnabled());
    ResetOAuthRegistration(TOAuthKind::Google);
}

// A sign-in announces the browser only when it can start; without a client identifier it says
// only that.
TEST_F(ConfigFormTest, SignInSaysOnlyWhatIsTrue)
{
    // With no identifier, or with one that is only blank as " ", the sign-in shows only text 90402
    // and never calls the runner. With an identifier, it shows texts 483 and 484 joined by a
    // newline, then calls the runner once.
    const struct
    {
        const char *name;
        TOAuthKind kind;
        QString clientId;
        QStringList texts;
        int runs;
    } cases[] = {
        {"Gmail without identifier", TOAuthKind::Google, "", {GetLanguageText(90402)}, 0},
        {"Exchange without identifier", TOAuthKind::Microsoft, " ", {GetLanguageText(90402)}, 0},
        {"Gmail with identifier",
         TOAuthKind::Google,
         "client.example.test",
         {GetLanguageText(483) + "\n" + GetLanguageText(484)},
         1},
        {"Exchange with identifier",
         TOAuthKind::Microsoft,
         "client.example.test",
         {GetLanguageText(483) + "\n" + GetLanguageText(484)},
         1},
    };
    form->OpenPage(TConfigPage::Account);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetOAuthRegistration(c.kind, {c.clientId, "", "", ""});
        int runs = 0;
        form->SetSignInRunner([&runs](QWidget *, int, const TConfigValues &, QString &, QString &) {
            ++runs;
            return false;
        });
        // Cleared per case so that texts lists only the boxes from this sign-in.
        presenter.shown.clear();
        if (c.kind == TOAuthKind::Google)
            form->UbtnSigninGoogleClick();
        else
            form->UbtnExchangeOAuth2Click();
        QStringList texts;
        for (const auto &shown : presenter.shown)
            texts << shown.text;
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(runs, c.runs);
        ResetOAuthRegistration(c.kind);
    }
    // Cancel, so that nothing set in these cases is kept.
    form->btnCancelClick();
}

// A fax failed for a wrong password: the person corrects it with the fax window still open. The
// kind of account stays as it is until the fax windows are closed, and the box's hint says why.
TEST_F(ConfigFormTest, AccountPageOpensWhileAComposeWindowIsOpenWithItsKindLocked)
{
    QObject compose;
    // A bare QObject registered as an open fax form is enough to lock the account kind.
    controller->FormCollection().AddFaxForm(&compose);
    presenter.shown.clear();
    form->OpenPage(TConfigPage::Account);
    // The page opens without any box. The provider combo is disabled, and its tooltip gives the
    // waiting text.
    EXPECT_TRUE(form->PageOpened(TConfigPage::Account));
    EXPECT_TRUE(presenter.shown.isEmpty());
    auto *kind = field<QComboBox>("cmbChooseProvider");
    EXPECT_FALSE(kind->isEnabled());
    EXPECT_EQ(kind->toolTip(), GetLanguageText(TConfigSaver::kAccountKindWaitsText));
    // Once the registered form is removed, opening the page again enables the combo and clears the
    // tooltip.
    controller->FormCollection().DeleteFaxForm(0);

    form->OpenPage(TConfigPage::Account);
    EXPECT_TRUE(kind->isEnabled());
    EXPECT_TRUE(kind->toolTip().isEmpty());
}

TEST_F(ConfigFormTest, PlainHttpExchangeAddressWithAPasswordIsWarnedAbout)
{
    form->OpenPage(TConfigPage::Account);
    field<QComboBox>("cmbChooseProvider")->setCurrentIndex(ExchangeConnection);
    field<QComboBox>("UcmbExchangeIsOffice365")->setCurrentIndex(0);
    field<QLineEdit>("UedtEWSLogin")->setText("user");
    field<QLineEdit>("UedtEWSPassword")->setText("secret");
    field<QLineEdit>("UedtEWSUrl")->setText("http://mail.example.test/EWS/Exchange.asmx");
    ASSERT_TRUE(form->btnSaveClick());
    ASSERT_FALSE(presenter.shown.isEmpty());
    EXPECT_EQ(presenter.shown.first().icon, TMessageIcon::Warning);
    EXPECT_TRUE(presenter.shown.first().text.contains("http://"));
    EXPECT_EQ(GetExchangeUrl(), "http://mail.example.test/EWS/Exchange.asmx");
}

TEST_F(ConfigFormTest, TypingTheExchangeAddressCompletesIt)
{
    form->OpenPage(TConfigPage::Account);
    field<QComboBox>("cmbChooseProvider")->setCurrentIndex(ExchangeConnection);
    auto *url = field<QLineEdit>("UedtEWSUrl");
    url->clear();
    url->setFocus();
    // A bare host ending in a slash is completed with https and the EWS path. The added part is
    // left selected, so the next key typed replaces it.
    QTest::keyClicks(url, "mail.example.test/");
    EXPECT_EQ(url->text(), "https://mail.example.test/EWS/Exchange.asmx");
    EXPECT_EQ(url->selectedText(), "EWS/Exchange.asmx");
}

TEST_F(ConfigFormTest, ChosenLanguageShowsAtOnceAndCancelTakesItBack)
{
    auto *languages = field<QComboBox>("cmbChooseLanguage");
    const int deutsch = languages->findText("Deutsch");
    ASSERT_GE(deutsch, 0);
    const QString english = form->windowTitle();
    languages->setCurrentIndex(deutsch);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand.
    emit languages->activated(deutsch);
    EXPECT_NE(form->windowTitle(), english);
    // The form is relabelled at once: its title is text 20015 in German.
    EXPECT_EQ(form->windowTitle(), GetLanguageText(20015));
    // Cancel reloads the earlier texts, so text 20015 reads English again and the stored language
    // stays English.
    form->btnCancelClick();
    EXPECT_EQ(GetLanguageText(20015), english);
    EXPECT_EQ(form->windowTitle(), english);
    EXPECT_EQ(GetLanguage(), "English");
}

TEST_F(ConfigFormTest, ClosingByTheTitleBarIsCancel)
{
    auto *languages = field<QComboBox>("cmbChooseLanguage");
    const QString english = form->windowTitle();
    const int deutsch = languages->findText("Deutsch");
    ASSERT_GE(deutsch, 0);
    languages->setCurrentIndex(deutsch);
    emit languages->activated(deutsch);
    ASSERT_NE(form->windowTitle(), english);
    // the native window's close, the path of the title bar's button and the window manager's Alt+F4
    ASSERT_TRUE(form->windowHandle());
    // Closing the native window hides the form and, as Cancel does, takes back the language chosen
    // before.
    form->windowHandle()->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(GetLanguageText(20015), english);
    EXPECT_EQ(GetLanguage(), "English");
}

TEST_F(ConfigFormTest, ADoubleClickOnAFolderFieldOpensItsChooser)
{
    form->OpenPage(TConfigPage::System);
    field<QRadioButton>("rbUseFolder")->setChecked(true);
    const QString chosen = sandbox.path("chosen");
    QString title;
    presenter.answer = QDialog::Accepted;
    // The chooser is a QFileDialog parented to the form and shown through the presenter. onShow
    // reads its title and points it at a folder that has been made beforehand.
    presenter.onShow = [&](const qvtest::FakeDialogPresenter::Shown &) {
        auto *dialog = form->findChild<QFileDialog *>();
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        dialog->setDirectory(chosen);
        dialog->selectFile(chosen);
    };
    QDir().mkpath(chosen);
    QTest::mouseDClick(field<QLineEdit>("edTempFolder"), Qt::LeftButton);
    ASSERT_EQ(presenter.shown.size(), 1);
    // The double-click opens exactly one modal dialog, titled with text 80200.
    EXPECT_EQ(presenter.shown[0].kind, "modal");
    EXPECT_EQ(title, GetLanguageText(80200));
}

TEST_F(ConfigFormTest, ANewProfileNameIsConfirmedWhenTheListLosesTheFocus)
{
    // Focus checks need the window to be active.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->OpenPage(TConfigPage::Profiles);
    form->btnAddProfilClick();
    ASSERT_TRUE(profiles()->hasFocus());
    // leaving it empty keeps the focus there
    QTest::keyClick(profiles(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(profiles()->isEditable());
    EXPECT_TRUE(profiles()->hasFocus());
    QTest::keyClicks(profiles()->lineEdit(), "Billing");
    // Tab after typing confirms the name as Return does. Billing becomes the fourth profile and
    // Save is enabled again.
    QTest::keyClick(profiles(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_FALSE(profiles()->isEditable());
    EXPECT_EQ(profiles()->currentText(), "Billing");
    EXPECT_TRUE(field<QPushButton>("btnSave")->isEnabled());
    ASSERT_TRUE(form->btnSaveClick());
    EXPECT_EQ(storedProfiles(), (QStringList{"Sales(0)", "Default(-5)", "Support(0)", "Billing(0)"}));
}

namespace {

// The controller's transport over an address-book mail system in memory.
class BooksTransport : public IClientTransport
{
public:
    bool IsConnectionOpen() override { return true; }
    bool CreateConnect(TErrorObject &) override { return true; }
    void DestroyConnect() override {}
    // Calls the test's hook, if one is set, before returning the owner from the in-memory layer.
    bool GetOwnerInfo(TOwnerInfo &owner, bool, TErrorObject &error) override
    {
        // what happens while a real mail system is asked, in a wait that serves events
        if (duringOwnerLookup)
            duringOwnerLookup();
        return layer.GetOwnerInfo(owner, error, true);
    }
    bool SendMail(const TMailObject &, TErrorObject &) override { return false; }
    TAbstractTransportLayer *Layer() override { return &layer; }
    qvtest::FakeAddressBookTransport layer;
    // Static, so a test can set the hook before the factory creates the transport. A test that
    // sets it has to clear it again.
    static inline std::function<void()> duringOwnerLookup;
};

class BooksFactory : public IClientTransportFactory
{
public:
    // Each transport it creates holds two empty books, Contacts and Global.
    std::unique_ptr<IClientTransport> CreateTransportLayer(TErrorObject &) override
    {
        auto transport = std::make_unique<BooksTransport>();
        transport->layer.books.insert("Contacts", {});
        transport->layer.books.insert("Global", {});
        return transport;
    }
    // Changing the transport layer always fails.
    bool ChangeTransportLayer(std::unique_ptr<IClientTransport> &, TErrorObject &) override { return false; }
};

} // namespace

TEST_F(ConfigFormTest, BookSelectionOfTheMailboxIsTickedAndReplacedOnSaving)
{
    // The form is freed first, because it was built with the controller that is replaced below.
    form.reset();
    SetAccountType(ExchangeConnection);
    // The stored selection for the owner lists Gone and Contacts.
    SetListOfSelectedAddressBooksValue("owner@example.test", "Gone;Contacts;");
    TClientControllerServices services = TestControllerServices(sandbox.path("work/"), nullptr, dialogs);
    // The test services are built without a factory, and this one is put in its place.
    services.TransportFactory = std::make_shared<BooksFactory>();
    controller = std::make_unique<TFaxClientController>(services);
    form = std::make_unique<TConfigForm>(controller.get());
    form->show();

    form->OpenPage(TConfigPage::AddressBook);
    auto *books = field<QListWidget>("UchklstAddressBooksForNameCompletion");
    // Only the books that exist are listed: Contacts is ticked from the stored value and Global is
    // not, while Gone does not appear.
    ASSERT_EQ(books->count(), 2);
    EXPECT_EQ(books->item(0)->text(), "Contacts");
    EXPECT_EQ(books->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(books->item(1)->checkState(), Qt::Unchecked);
    books->item(1)->setCheckState(Qt::Checked);
    ASSERT_TRUE(form->btnSaveClick());
    QString stored;
    ASSERT_TRUE(GetListOfSelectedAddressBooksValue("owner@example.test", stored));
    // Saving replaces the stored value with the ticked books in list order, which drops Gone.
    EXPECT_EQ(stored, "Contacts;Global;");
}

// The page asks the mail system in waits that serve events: meanwhile the window takes no input
// and the tray neither starts anything nor quits; a window that goes anyway is left alone.
TEST_F(ConfigFormTest, AddressBookPageIsSafeAgainstWhatHappensWhileItWaits)
{
    form.reset();
    SetAccountType(ExchangeConnection);
    TClientControllerServices services = TestControllerServices(sandbox.path("work/"), nullptr, dialogs);
    services.TransportFactory = std::make_shared<BooksFactory>();
    controller = std::make_unique<TFaxClientController>(services);
    form = std::make_unique<TConfigForm>(controller.get());
    form->show();
    // Clears the static hook when the test ends, including the early return of a failed ASSERT, so
    // later tests never see this hook.
    struct Reset
    {
        ~Reset() { BooksTransport::duringOwnerLookup = nullptr; }
    } reset;

    bool disabledMeanwhile = false;
    bool lockedMeanwhile = false;
    // Records during the owner lookup whether the form is disabled and whether the new-action lock
    // is held. The checks after the call expect both to be true during the lookup and released
    // afterwards.
    BooksTransport::duringOwnerLookup = [&] {
        disabledMeanwhile = !form->isEnabled();
        lockedMeanwhile = TMainWindowHooks::NewActionLockHeld();
    };
    form->OpenPage(TConfigPage::AddressBook);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(lockedMeanwhile);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(TMainWindowHooks::NewActionLockHeld());
    EXPECT_EQ(field<QListWidget>("UchklstAddressBooksForNameCompletion")->count(), 2);

    // The window freed under the wait: the load ends without touching it and shows no box.
    form = std::make_unique<TConfigForm>(controller.get());
    form->show();
    presenter.shown.clear();
    // This time the hook frees the form in the middle of the load. The raw pointer starts the
    // load, because form is null by the time the call returns.
    BooksTransport::duringOwnerLookup = [&] { form.reset(); };
    TConfigForm *raw = form.get();
    raw->OpenPage(TConfigPage::AddressBook);
    EXPECT_EQ(form, nullptr);
    // After the form is freed, the load shows no box and does not leave the lock held.
    EXPECT_TRUE(presenter.shown.isEmpty());
    EXPECT_FALSE(TMainWindowHooks::NewActionLockHeld());
}

// Exchange chosen but not saved: the running transport cannot list its books, and the button says
// so without opening an empty page behind an error box.
TEST_F(ConfigFormTest, AddressBooksOfAnUnsavedAccountAreRefusedWithOneNotice)
{
    // SMTP is the saved account. Exchange is then chosen on the page but never saved.
    SetAccountType(SMTPConnection);
    form->hide();
    form->show();
    form->OpenPage(TConfigPage::Account);
    field<QComboBox>("cmbChooseProvider")->setCurrentIndex(ExchangeConnection);
    presenter.shown.clear();
    // Opening the address-book page shows text 90664 exactly once. The current page of the stacked
    // widget is not the one that holds the book list.
    form->OpenPage(TConfigPage::AddressBook);
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].text, GetLanguageText(90664));
    EXPECT_FALSE(form->findChild<QStackedWidget *>()->currentWidget()->isAncestorOf(
        field<QListWidget>("UchklstAddressBooksForNameCompletion")));
}

TEST_F(ConfigFormTest, GroupWiseWithoutItsClientKeepsSaveDisabled)
{
    // The test needs a machine with no GroupWise client; otherwise it stops here.
    ASSERT_FALSE(IsGroupWiseInstalled()) << "the test machine has no GroupWise client";
    form->OpenPage(TConfigPage::Account);
    auto *provider = field<QComboBox>("cmbChooseProvider");
    // GroupWise disables both Save and fax browsing. Going back to SMTP enables Save again.
    provider->setCurrentIndex(GWConnection);
    EXPECT_FALSE(field<QPushButton>("btnSave")->isEnabled());
    EXPECT_FALSE(field<QCheckBox>("chbBrowseFaxes")->isEnabled());
    provider->setCurrentIndex(SMTPConnection);
    EXPECT_TRUE(field<QPushButton>("btnSave")->isEnabled());
}

// A scan folder that does not exist yet: the question names it and offers to make it with Yes as the
// answer the box takes by default; a folder that cannot be made is said with its name.
TEST_F(ConfigFormTest, MissingScanFolderIsNamedAndMadeOnYes)
{
    form->OpenPage(TConfigPage::ScanEngine);
    field<QCheckBox>("chbEnableScanEngine")->setChecked(true);
    const QString folder = sandbox.path("scans/in");
    field<QLineEdit>("edScanfolder")->setText(folder);
    // With answer 6, the save asks once with Yes/No and a question icon. The text holds both the
    // folder path and text 454, and the folder exists afterwards.
    presenter.answer = 6;
    form->btnSaveClick();
    ASSERT_FALSE(presenter.shown.isEmpty());
    const auto &question = presenter.shown.first();
    EXPECT_TRUE(question.text.contains(folder)) << question.text.toStdString();
    EXPECT_TRUE(question.text.contains(GetLanguageText(454)));
    EXPECT_FALSE(question.caption.isEmpty());
    EXPECT_EQ(question.icon, TMessageIcon::Question);
    EXPECT_EQ(question.buttons, TMessageButtons::YesNo);
    EXPECT_TRUE(QFileInfo(folder).isDir());

    presenter.shown.clear();
    // A plain file where the parent folder should be, so the folder below it cannot be made.
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("file"), "x"));
    field<QLineEdit>("edScanfolder")->setText(sandbox.path("file/in"));
    form->btnSaveClick();
    ASSERT_GE(presenter.shown.size(), 2);
    // The second box shown is text 90552 formatted with the folder's path.
    EXPECT_EQ(presenter.shown[1].text, FormatText(GetLanguageText(90552), {sandbox.path("file/in")}));
}
