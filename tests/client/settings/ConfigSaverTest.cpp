/*
 * Unit tests of TConfigSaver using the in-memory fakes. One TMemoryConfigStore is passed as both
 * setting store and profile writer, so every write lands in a single ordered log. The fixture
 * stores an SMTP account that needs no login and shows the same values; each test marks pages as
 * opened, edits the shown copy and checks the result, the logged writes and the controller steps.
 * The static TransportMustChange is also checked on its own, against a table of which connection
 * values force a new transport for each kind of account.
 */
#include "client/settings/ConfigSaver.h"
#include "commons_clients/records/SharedTypes.h"
#include "commons_clients/texts/TextHelpers.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/settings/ConfigFakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class ConfigSaverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadEnglishTexts());
        // Starts from what reading the empty store gives, that is the defaults, then pins the
        // account values the tests depend on.
        stored = LoadConfigValues(store);
        stored.accountType = SMTPConnection;
        stored.smtpHost = "mail.example.test";
        stored.smtpPort = "25";
        stored.smtpAuthenticationEnabled = false; // a server that takes mail without a login
        stored.language = "English";
        // Stored and shown begin equal, so a test's edit is the only difference the saver can see.
        input.stored = stored;
        input.shown = stored;
    }

    TConfigSaveResult save()
    {
        // The store is passed twice, as setting store and as profile writer, so profile writes
        // share the same log.
        TConfigSaver saver(store, store, controller);
        return saver.Save(input, inputError);
    }
    void open(TConfigPage page) { input.opened[std::size_t(page)] = true; }

    TMemoryConfigStore store;
    TRecordingConfigController controller;
    TConfigValues stored;
    TConfigSaveInput input;
    TConfigInputError inputError;
};

// One row of the transport table: the stored kind of account, an edit to the shown copy, and
// whether that edit must rebuild the transport.
struct TransportCase
{
    const char *name;
    int accountType;
    std::function<void(TConfigValues &)> change;
    bool mustChange;
};

TEST(ConfigSaverRules, TransportChangesOnlyForConnectionValuesOfTheShownType)
{
    // Per these rows, only values belonging to the stored kind of account count. The SMTP sender
    // address alone never counts. A proxy port counts for SMTP and proxy enabled counts for Gmail,
    // but a proxy host counts for neither Exchange nor GroupWise.
    const TransportCase cases[] = {
        {"nothing changed", SMTPConnection, [](TConfigValues &) {}, false},
        {"account type", SMTPConnection, [](TConfigValues &v) { v.accountType = GMailConnection; }, true},
        {"smtp sender alone", SMTPConnection, [](TConfigValues &v) { v.smtpSenderEmail = "x@y.test"; }, false},
        {"smtp host", SMTPConnection, [](TConfigValues &v) { v.smtpHost = "other"; }, true},
        {"smtp port", SMTPConnection, [](TConfigValues &v) { v.smtpPort = "587"; }, true},
        {"smtp password", SMTPConnection, [](TConfigValues &v) { v.smtpPassword = "p"; }, true},
        {"smtp ssl", SMTPConnection, [](TConfigValues &v) { v.smtpSSLEnabled = true; }, true},
        {"smtp authentication", SMTPConnection, [](TConfigValues &v) { v.smtpAuthenticationEnabled = true; }, true},
        {"smtp proxy port", SMTPConnection, [](TConfigValues &v) { v.proxyPort = "3128"; }, true},
        {"smtp exchange values", SMTPConnection, [](TConfigValues &v) { v.exchangeLogin = "a"; }, false},
        {"gmail token", GMailConnection, [](TConfigValues &v) { v.gmailRefreshToken = "t"; }, true},
        {"gmail proxy enabled", GMailConnection, [](TConfigValues &v) { v.proxyEnabled = true; }, true},
        {"gmail smtp host", GMailConnection, [](TConfigValues &v) { v.smtpHost = "other"; }, false},
        {"exchange url", ExchangeConnection, [](TConfigValues &v) { v.exchangeUrl = "https://e/"; }, true},
        {"exchange office 365", ExchangeConnection, [](TConfigValues &v) { v.exchangeIsOffice365 = true; }, true},
        {"exchange proxy", ExchangeConnection, [](TConfigValues &v) { v.proxyHost = "proxy"; }, false},
        {"groupwise proxy", GWConnection, [](TConfigValues &v) { v.proxyHost = "proxy"; }, false},
        {"groupwise options", GWConnection, [](TConfigValues &v) { v.browseFaxes = !v.browseFaxes; }, false},
    };
    for (const TransportCase &c : cases) {
        // Default values with only the account type set, so each row isolates a single change.
        TConfigValues stored;
        stored.accountType = c.accountType;
        TConfigValues shown = stored;
        c.change(shown);
        EXPECT_EQ(TConfigSaver::TransportMustChange(stored, shown), c.mustChange) << c.name;
    }
}

TEST_F(ConfigSaverTest, OpenAndSaveAtOnceWritesTheSwitchAndTheSystemPageOnly)
{
    open(TConfigPage::System);
    ASSERT_EQ(save(), TConfigSaveResult::Saved);
    // Expected order: the ini switch first, then the System page values. Each shell or autostart
    // call sits next to its box: Autostart then Run, SendAsFaxEntry before ShortcutContextMenu,
    // OpenWithEntry before ShortcutSendTo.
    EXPECT_EQ(store.writtenNames(),
              (QStringList{"IsUseIni", "IsUseSystemTemp", "Language", "Autostart", "Run", "StartWithGroupWise",
                           "CloseWithGroupWise", "SendAsFaxEntry", "ShortcutContextMenu", "OpenWithEntry",
                           "ShortcutSendTo", "NewFaxOption"}));
    // Only the language and the menu shortcuts are applied; nothing else changed, so no transport,
    // cache, printer or scan step may appear.
    EXPECT_EQ(controller.calls, (QStringList{"ApplyLanguage(English)", "SetSystemMenuShortcuts"}));
}

TEST_F(ConfigSaverTest, TheShellExtensionBoxesInstallOrRemoveTheFileManagersEntries)
{
    // All four combinations; the log is cleared each time, so each check sees only the current
    // save.
    for (const bool contextMenu : {true, false})
        for (const bool sendTo : {true, false}) {
            store.writes.clear();
            input.shown.shortcutContextMenu = contextMenu;
            input.shown.shortcutSendTo = sendTo;
            open(TConfigPage::System);
            ASSERT_EQ(save(), TConfigSaveResult::Saved);
            // The expected entry is built with the fake's own format, so true and false give the
            // same text on both sides.
            EXPECT_TRUE(store.writes.contains(QStringLiteral("SendAsFaxEntry=%1").arg(contextMenu)));
            EXPECT_TRUE(store.writes.contains(QStringLiteral("OpenWithEntry=%1").arg(sendTo)));
        }
}

TEST_F(ConfigSaverTest, IniSwitchFollowsAdministratorAndAllUsersChoice)
{
    // previous is the stored switch and forAllUsers the shown box. switches lists the IsUseIni
    // entries in order, and allPages says whether a value from an unopened page, such as
    // Faxserver, is written too.
    struct Case
    {
        bool admin, previous, forAllUsers;
        QStringList switches;
        bool allPages;
    } cases[] = {
        {false, true, true, {"IsUseIni=0", "IsUseIni=1"}, false},
        {false, false, true, {"IsUseIni=0"}, false},
        {true, true, false, {"IsUseIni=0"}, false},
        {true, false, true, {"IsUseIni=0", "IsUseIni=1"}, true},
    };
    for (const Case &c : cases) {
        store.writes.clear();
        input.isAdmin = c.admin;
        input.stored.isUseIni = c.previous;
        input.shown.isUseIni = c.forAllUsers;
        open(TConfigPage::System);
        ASSERT_EQ(save(), TConfigSaveResult::Saved);
        // Reading the rows: a non-administrator who had the shared file in use gets 0 and then 1
        // again, and one who had not gets only 0. An administrator unticking gets 0. An
        // administrator ticking gets 0 then 1 and every value, Faxserver included, although only
        // the System page was opened.
        EXPECT_EQ(store.writes.filter("IsUseIni="), c.switches) << c.admin << c.previous << c.forAllUsers;
        EXPECT_EQ(store.writtenNames().contains("Faxserver"), c.allPages) << c.admin << c.previous << c.forAllUsers;
    }
}

TEST_F(ConfigSaverTest, AnotherKindOfAccountIsRefusedWhileAComposeWindowIsOpen)
{
    controller.composeOpen = true;
    open(TConfigPage::Account);
    input.shown.accountType = GMailConnection;
    // Changing the kind of account while a compose window is open is refused before any write,
    // with exactly one error message.
    EXPECT_EQ(save(), TConfigSaveResult::Refused);
    EXPECT_TRUE(store.writes.isEmpty());
    EXPECT_EQ(controller.calls,
              QStringList{"Message(Error|" + GetLanguageText(TConfigSaver::kAccountKindWaitsText) + ")"});

    // the sender address alone is no change of the transport
    controller.calls.clear();
    // The kind of account is back as stored, so the open compose window no longer blocks the save.
    input.shown.accountType = SMTPConnection;
    input.shown.smtpSenderEmail = "fax@example.test";
    EXPECT_EQ(save(), TConfigSaveResult::Saved);
    EXPECT_TRUE(store.writes.contains("SMTPSenderEmail=fax@example.test"));
    EXPECT_FALSE(controller.calls.contains("ChangeTransport"));
    // says which settings wait for the next fax window
    EXPECT_EQ(controller.calls.last(),
              "Message(" + GetLanguageText(263) + "|" + GetLanguageText(TConfigSaver::kNewWindowsOnlyText) + ")");
    // The final message must include language text 34, either as it is or in lower case.
    EXPECT_TRUE(controller.calls.last().contains(GetLanguageText(34).toLower()) ||
                controller.calls.last().contains(GetLanguageText(34)));
}

// A wrong password is corrected while the fax that failed with it is open: the fax window keeps
// its account, which signs in again with what was saved. Only another kind of account makes the
// transport anew.
TEST_F(ConfigSaverTest, CorrectedCredentialsAreTakenAtOnceEvenWithAComposeWindowOpen)
{
    // Authentication is on with a login and a wrong password; each row either corrects one
    // credential or changes the kind of account.
    input.stored.smtpAuthenticationEnabled = true;
    input.stored.smtpLogin = "fax";
    input.stored.smtpPassword = "wrong";
    const struct
    {
        const char *name;
        bool composeOpen;
        std::function<void(TConfigValues &)> change;
        const char *call;
    } cases[] = {
        {"password, fax window open", true, [](TConfigValues &v) { v.smtpPassword = "right"; }, "RenewSignIn"},
        {"user name, fax window open", true, [](TConfigValues &v) { v.smtpLogin = "fax2"; }, "RenewSignIn"},
        {"password, no window", false, [](TConfigValues &v) { v.smtpPassword = "right"; }, "RenewSignIn"},
        {"kind of account, no window", false, [](TConfigValues &v) { v.accountType = GMailConnection; },
         "ChangeTransport"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller.calls.clear();
        store.writes.clear();
        controller.composeOpen = c.composeOpen;
        // Shown is reset from stored for each row, so only that row's edit differs.
        input.shown = input.stored;
        c.change(input.shown);
        open(TConfigPage::Account);
        EXPECT_EQ(save(), TConfigSaveResult::Saved);
        EXPECT_TRUE(store.writes.contains("SMTPPassword=" + input.shown.smtpPassword));
        // Exactly one transport or sign-in step per save. Credentials alone renew the sign-in,
        // even with a compose window open; only a new kind of account calls ChangeTransport.
        EXPECT_EQ(controller.calls.filter("Transport").size() + controller.calls.filter("SignIn").size(), 1)
            << controller.calls.join(", ").toStdString();
        EXPECT_TRUE(controller.calls.contains(c.call)) << controller.calls.join(", ").toStdString();
        // No error message, so an open compose window does not refuse a change of credentials.
        EXPECT_TRUE(controller.calls.filter("Message(Error").isEmpty()) << controller.calls.join(", ").toStdString();
    }
}

TEST_F(ConfigSaverTest, FailedTransportChangeStillStoresAndTellsTheUser)
{
    controller.transportChangeFails = true;
    open(TConfigPage::Account);
    input.shown.smtpHost = "new.example.test";
    // The save still reports Saved: the new host is written, and the fake's failure text is shown
    // as an error message instead of undoing the save.
    EXPECT_EQ(save(), TConfigSaveResult::Saved);
    EXPECT_TRUE(store.writes.contains("SMTPHost=new.example.test"));
    EXPECT_TRUE(controller.calls.contains("Message(Error|no connection)"));
}

TEST_F(ConfigSaverTest, CacheIsReloadedOrOnlyGetsTheNewInterval)
{
    // call is the single cache step expected for the row, empty when none is.
    struct Case
    {
        const char *name;
        std::function<void(TConfigValues &)> change;
        QString call;
    } cases[] = {
        {"selection", [](TConfigValues &v) { v.selectedAddressBooks = "contacts;Team;"; },
         QStringLiteral("LoadDataForCache(0,%1)").arg(CacheIntervalToMs(7))},
        {"selection in other case", [](TConfigValues &v) { v.selectedAddressBooks = "CONTACTS;"; }, QString()},
        {"cache choice", [](TConfigValues &v) { v.cacheEnabled = true; },
         QStringLiteral("LoadDataForCache(1,%1)").arg(CacheIntervalToMs(7))},
        {"interval", [](TConfigValues &v) { v.cacheInterval = 2; },
         QStringLiteral("ChangeCacheInterval(%1)").arg(CacheIntervalToMs(2))},
    };
    for (const Case &c : cases) {
        controller.calls.clear();
        // Stored values are pinned for every row, interval 7 and one address book, so each row
        // differs in one way only.
        input.stored.cacheInterval = 7;
        input.stored.selectedAddressBooks = "contacts;";
        input.shown = input.stored;
        c.change(input.shown);
        open(TConfigPage::AddressBook);
        ASSERT_EQ(save(), TConfigSaveResult::Saved) << c.name;
        const QStringList cacheCalls =
            controller.calls.filter("LoadDataForCache") + controller.calls.filter("ChangeCacheInterval");
        // A new book selection or a new cache choice reloads the cache with the shown choice and
        // interval 7; for example, a new selection with caching off gives LoadDataForCache(0,...).
        // A list that differs only in letter case counts as unchanged. An interval change alone
        // sends only ChangeCacheInterval with the new interval.
        EXPECT_EQ(cacheCalls, c.call.isEmpty() ? QStringList() : QStringList{c.call}) << c.name;
    }
}

TEST_F(ConfigSaverTest, ScanEngineAndPrinterAreReinitialisedOnlyWhenTheirValuesChange)
{
    // Only the letter case of the scan folder differs, which must count as no change, and the
    // printer values are untouched, so neither is set up again.
    input.shown.scanDir = stored.scanDir.toUpper();
    EXPECT_EQ(save(), TConfigSaveResult::Saved);
    EXPECT_FALSE(controller.calls.contains("ScanEngineInit"));
    EXPECT_FALSE(controller.calls.contains("PrinterInit"));

    // A different folder and a different printer dithering value each trigger their own
    // re-initialisation.
    input.shown.scanDir = "/srv/scan/";
    input.shown.printerDitherings = 2;
    EXPECT_EQ(save(), TConfigSaveResult::Saved);
    EXPECT_TRUE(controller.calls.contains("ScanEngineInit"));
    EXPECT_TRUE(controller.calls.contains("PrinterInit"));
}

TEST_F(ConfigSaverTest, PortThatIsNoNumberInRangeStopsTheSaveBeforeAnyWrite)
{
    // Each row names the page that holds the bad port and the edit field the error must point to.
    struct Case
    {
        TConfigPage page;
        std::function<void(TConfigValues &)> change;
        const char *field;
    } cases[] = {
        {TConfigPage::Server, [](TConfigValues &v) { v.isIP = true, v.serverPort = "1.5"; }, "edlFaxServerPort"},
        {TConfigPage::Server, [](TConfigValues &v) { v.isIP = true, v.serverPort = "65536"; }, "edlFaxServerPort"},
        {TConfigPage::Server, [](TConfigValues &v) { v.isIP = true, v.serverPort = ""; }, "edlFaxServerPort"},
        {TConfigPage::Account, [](TConfigValues &v) { v.smtpPort = "0"; }, "edSMTPPort"},
        {TConfigPage::Account, [](TConfigValues &v) { v.proxyEnabled = true, v.proxyPort = "80a"; }, "edProxyPort"},
    };
    // Rejected ports: a fraction, 65536 (one above the highest TCP port, 65535), an empty text, 0,
    // and digits followed by a letter. The server port is checked with TCP/IP chosen and the proxy
    // port with the proxy on.
    for (const Case &c : cases) {
        input.shown = stored;
        // Cleared so only the System page and the row's page count as opened.
        input.opened = {};
        c.change(input.shown);
        open(TConfigPage::System);
        open(c.page);
        // The switch is on before the save and must still be on afterwards, showing that nothing
        // was written, not even the switch.
        store.useIni = true;
        store.writes.clear();
        EXPECT_EQ(save(), TConfigSaveResult::InvalidInput) << c.field;
        EXPECT_EQ(inputError.field, c.field);
        EXPECT_EQ(inputError.page, c.page);
        EXPECT_TRUE(store.writes.isEmpty()) << store.writes.join(",").toStdString();
        EXPECT_TRUE(store.useIni);
    }
    // without TCP/IP the port is not needed and an unusable one is left as stored
    input.shown = stored;
    // TCP/IP is not chosen, so the unusable port is skipped rather than rejected, and no
    // ServerPort write appears.
    input.shown.serverPort = "1.5";
    open(TConfigPage::Server);
    store.writes.clear();
    EXPECT_EQ(save(), TConfigSaveResult::Saved);
    EXPECT_FALSE(store.writtenNames().contains("ServerPort"));
}

// An SMTP account with authentication but no login or password could never connect: the save
// stops at the empty field and says why, instead of storing it and failing with no reason.
TEST_F(ConfigSaverTest, SmtpAuthenticationWithoutLoginOrPasswordStopsTheSaveAndSaysWhy)
{
    // Rows cover each empty credential, both empty (the login is reported first), both given,
    // authentication off, and a Gmail account, where the SMTP credentials are not checked.
    const struct
    {
        const char *name;
        int accountType;
        bool authentication;
        QString login, password;
        const char *field; // null: saved
    } cases[] = {
        {"no login", SMTPConnection, true, "", "pw", "edSMTPLogin"},
        {"no password", SMTPConnection, true, "u", "", "edSMTPPassword"},
        {"neither", SMTPConnection, true, "", "", "edSMTPLogin"},
        {"both", SMTPConnection, true, "u", "pw", nullptr},
        {"authentication off", SMTPConnection, false, "", "", nullptr},
        {"another account", GMailConnection, true, "", "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        input.shown = stored;
        input.shown.accountType = c.accountType;
        input.shown.smtpAuthenticationEnabled = c.authentication;
        input.shown.smtpLogin = c.login;
        input.shown.smtpPassword = c.password;
        input.opened = {};
        open(TConfigPage::Account);
        store.writes.clear();
        // Reset so a field left over from an earlier row cannot satisfy the checks.
        inputError = {};
        if (!c.field) {
            EXPECT_EQ(save(), TConfigSaveResult::Saved);
            continue;
        }
        EXPECT_EQ(save(), TConfigSaveResult::InvalidInput);
        EXPECT_EQ(inputError.page, TConfigPage::Account);
        EXPECT_EQ(inputError.field, c.field);
        EXPECT_EQ(inputError.message, GetLanguageText(kSmtpCredentialsMissingText));
        // Beyond matching the language text, the loaded English message must mention
        // Authentication.
        EXPECT_TRUE(inputError.message.contains("Authentication"));
        EXPECT_TRUE(store.writes.isEmpty()) << store.writes.join(",").toStdString();
    }
}

TEST_F(ConfigSaverTest, WriteFailureHalfwayPutsTheIniSwitchBack)
{
    store.useIni = true;
    input.stored.isUseIni = true;
    input.shown.isUseIni = true;
    // The switch is on in the store, in stored and in shown, and writing Language throws partway
    // through the System page.
    store.failingKey = skLanguage;
    open(TConfigPage::System);
    EXPECT_THROW(save(), ERegistryException);
    // The exception leaves Save, yet the store ends with the switch on, as it was before the save
    // began.
    EXPECT_TRUE(store.useIni);
}

TEST_F(ConfigSaverTest, FolderMacroIsKeptAndAnyPathIsStored)
{
    store.values.insert(skSharedFolder, "%APPDATA%");
    // Differs from the stored macro only in letter case, which must count as unchanged, so nothing
    // is written.
    input.shown.sharedFolder = "%appdata%";
    open(TConfigPage::Server);
    ASSERT_EQ(save(), TConfigSaveResult::Saved);
    EXPECT_FALSE(store.writtenNames().contains("SharedFolder"));

    // A bare root path is accepted and written as typed.
    input.shown.sharedFolder = "/";
    ASSERT_EQ(save(), TConfigSaveResult::Saved);
    EXPECT_TRUE(store.writes.contains("SharedFolder=/"));
}

// The settings window shows the default templates folder while none is stored; saving it as shown
// stores nothing (it depends on where the program runs), another folder is stored.
TEST_F(ConfigSaverTest, DefaultTemplatesFolderIsShownButNotStored)
{
    // Nothing is stored, and the shown folder equals defaultSharedFolder, so no SharedFolder write
    // is expected until another folder is shown.
    store.values.insert(skSharedFolder, "");
    input.shown.defaultSharedFolder = "/opt/build/bin/templates/";
    input.shown.sharedFolder = "/opt/build/bin/templates/";
    open(TConfigPage::Server);
    ASSERT_EQ(save(), TConfigSaveResult::Saved);
    EXPECT_FALSE(store.writtenNames().contains("SharedFolder"));

    input.shown.sharedFolder = "/srv/templates";
    ASSERT_EQ(save(), TConfigSaveResult::Saved);
    EXPECT_TRUE(store.writes.contains("SharedFolder=/srv/templates"));
}

} // namespace
