/*
 * Integration tests of TConfigSaver against the real registry-backed store and profile store
 * inside the settings fixture's sandbox. The save helper loads what is stored and shows it with
 * the all-users box set as asked. It then applies a test's edits and marks the given pages as
 * opened before saving. Afterwards the tests read the shared ini file and the user registry to see
 * where each value landed. The cases cover an administrator writing the shared file, a plain user
 * leaving it untouched, unopened pages being skipped, and a bad port leaving both files byte for
 * byte as they were.
 */
#include "client/compose/SettingsProfileStore.h"
#include "client/settings/ConfigSaver.h"
#include "client/settings/SettingsConfigStore.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/settings/ConfigFakes.h"
#include "tests/commons_clients/settings/SettingsFixture.h"

// Saving the settings window's values into a sandboxed registry and shared settings file.
class ConfigSaveMatrixTest : public SettingsTest
{
protected:
    void SetUp() override { ASSERT_TRUE(LoadEnglishTexts()); }

    TConfigSaveResult save(bool admin, bool forAllUsers, std::initializer_list<TConfigPage> pages,
                           const std::function<void(TConfigValues &)> &change = {})
    {
        // The fixture's admin state and the input flag are set together, so the saver and the
        // sandboxed store agree on who is saving.
        setAdmin(admin);
        TConfigSaveInput input;
        input.isAdmin = admin;
        input.stored = LoadConfigValues(store);
        // Shown starts equal to stored, so only the all-users box and the test's own edits differ.
        input.shown = input.stored;
        input.shown.isUseIni = forAllUsers;
        if (change)
            change(input.shown);
        for (TConfigPage page : pages)
            input.opened[std::size_t(page)] = true;
        TConfigInputError error;
        TConfigSaver saver(store, profiles, controller);
        return saver.Save(input, error);
    }

    QString shared() const { return QString::fromUtf8(qvtest::readFile(sharedIniPath())); }

    TSettingsConfigStore store;
    TSettingsProfileStore profiles;
    TRecordingConfigController controller;
};

TEST_F(ConfigSaveMatrixTest, AdministratorForAllUsersPutsEveryIniValueIntoTheSharedFile)
{
    setSharedIni("[Main]\nIsUseIni=0\n");
    ASSERT_EQ(save(true, true, {TConfigPage::System},
                   [](TConfigValues &v) {
                       v.faxserver = "<TO>@fax.example.test";
                       v.serverIP = "fax.example.test";
                       v.serverPort = "4100";
                       v.faxBodyTextStyle = 1;
                       v.language = "Deutsch";
                   }),
              TConfigSaveResult::Saved);
    const QString ini = shared();
    for (const char *line : {"IsUseIni=1", "Faxserver=<TO>@fax.example.test", "ServerIP=fax.example.test",
                             "ServerPort=4100", "FaxBodyTextStyle=1"})
        EXPECT_TRUE(ini.contains(line)) << line << "\n" << ini.toStdString();
    EXPECT_FALSE(ini.contains("Language")) << "a registry-only value stays out of the shared file";
    EXPECT_EQ(userValue("Faxserver").value_or(""), "<TO>@fax.example.test");
    EXPECT_EQ(userValue("Language").value_or(""), "Deutsch");

    // unticked later, the shared file says so
    ASSERT_EQ(save(true, false, {TConfigPage::System}), TConfigSaveResult::Saved);
    // The second save keeps every value and only clears the box, so the shared file must now
    // record the switch as 0.
    EXPECT_TRUE(shared().contains("IsUseIni=0")) << shared().toStdString();
}

TEST_F(ConfigSaveMatrixTest, UserWhoIsNoAdministratorLeavesTheSharedFileAlone)
{
    const QByteArray before = "[Main]\nIsUseIni=1\nFaxserver=<TO>@shared.example.test\nServerPort=4000\n";
    setSharedIni(before);
    ASSERT_EQ(save(false, true, {TConfigPage::System, TConfigPage::Server},
                   [](TConfigValues &v) { v.faxserver = "<TO>@mine.example.test"; }),
              TConfigSaveResult::Saved);
    EXPECT_EQ(qvtest::readFile(sharedIniPath()), before);
    EXPECT_EQ(userValue("Faxserver").value_or(""), "<TO>@mine.example.test");
    // The user's save changed only the registry copy. Reads still go through the shared file,
    // which says IsUseIni=1, so the shared server address wins over the one just typed.
    EXPECT_TRUE(GetIsUseIni()) << "the shared file stays in use for this user";
    EXPECT_EQ(GetFaxserver(), "<TO>@shared.example.test");
}

TEST_F(ConfigSaveMatrixTest, UnopenedPagesAreNotWritten)
{
    setUserValue("SMTPHost", "kept.example.test");
    // Only the System page is opened, so the typed SMTP host is dropped and the stored one is
    // kept, while the System page's Language stays English.
    ASSERT_EQ(save(false, false, {TConfigPage::System}, [](TConfigValues &v) { v.smtpHost = "typed.example.test"; }),
              TConfigSaveResult::Saved);
    EXPECT_EQ(userValue("SMTPHost").value_or(""), "kept.example.test");
    EXPECT_EQ(userValue("Language").value_or(""), "English");
}

TEST_F(ConfigSaveMatrixTest, BadPortAfterTheSwitchWouldBeOffLeavesEverythingAsItWas)
{
    setAdmin(true);
    setSharedIni("[Main]\nIsUseIni=1\nServerPort=4000\n");
    LoadConfigValues(store); // reading stores the defaults for the user
    const QByteArray sharedBefore = qvtest::readFile(sharedIniPath());
    // Both snapshots are taken after the defaults were stored, so the comparison sees only what
    // the failed save might change.
    const QByteArray userBefore = qvtest::readFile(sandbox.userRegistryFile());
    EXPECT_EQ(save(true, true, {TConfigPage::System, TConfigPage::Server},
                   [](TConfigValues &v) {
                       v.isIP = true;
                       // With TCP/IP chosen the port must be a whole number, so 1.5 is rejected
                       // before any write, the shared file's switch included.
                       v.serverPort = "1.5";
                   }),
              TConfigSaveResult::InvalidInput);
    EXPECT_EQ(qvtest::readFile(sharedIniPath()), sharedBefore);
    EXPECT_EQ(qvtest::readFile(sandbox.userRegistryFile()), userBefore);
    EXPECT_TRUE(GetIsUseIni());
}
