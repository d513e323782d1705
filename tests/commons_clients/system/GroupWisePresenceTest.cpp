/*
 * Tests the GroupWise presence helpers against a fake environment. SetUp makes the fake current
 * and TearDown resets it to nullptr, which brings back the default environment. The checks cover
 * installation from session class registration, a running process found by a name match without
 * regard to case, an account only when login gives a usable one, refresh through a Commander
 * command, the mapping of language codes to names, and the fallback of GroupWise texts from
 * GroupWise's language to the client's and then English. Two last tests use the default
 * environment, which reads the registry and the real process list.
 */
#include "commons_clients/system/GroupWisePresence.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "platform/groupwise/GroupWiseEnvironment.h"
#include "platform/settings/Registry.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A GroupWise installation as the tests need it.
class TFakeGroupWise : public TGroupWiseEnvironment
{
public:
    bool registered = false;
    // Empty by default. std::nullopt stands for a process list that cannot be read.
    std::optional<QStringList> processes = QStringList();
    // Returned by login. It starts as an invalid QVariant, meaning no account.
    QVariant account;
    bool throwOnLogin = false;
    bool commanderRegistered = false;
    QStringList commands;
    QString languageCode;

    bool IsSessionClassRegistered() override { return registered; }
    std::optional<QStringList> RunningProcessNames() override { return processes; }
    QVariant CreateSessionAndLogin() override
    {
        if (throwOnLogin)
            throw std::runtime_error("login window closed");
        return account;
    }
    // Without a registered Commander it throws, as a missing Commander would. Otherwise it records
    // the command.
    QString ExecuteCommanderCommand(const QString &command) override
    {
        if (!commanderRegistered)
            throw std::runtime_error("no Commander");
        commands << command;
        return QString();
    }
    QString InterfaceLanguageCode() override { return languageCode; }
};

class GroupWisePresenceTest : public ::testing::Test
{
protected:
    // The helpers below ask whatever environment is current, so the fake must be set before each
    // test.
    void SetUp() override { TGroupWiseEnvironment::SetCurrent(fake); }
    void TearDown() override { TGroupWiseEnvironment::SetCurrent(nullptr); }

    qvtest::Sandbox sandbox;
    std::shared_ptr<TFakeGroupWise> fake = std::make_shared<TFakeGroupWise>();
};

TEST_F(GroupWisePresenceTest, InstalledButNotRunning)
{
    fake->registered = true;
    // "grpwise.exe.bak" does not count: the whole process name must match.
    fake->processes = QStringList{"bash", "QuorvaneClient", "grpwise.exe.bak"};
    EXPECT_TRUE(IsGroupWiseInstalled());
    EXPECT_FALSE(IsGroupWiseRunning());
}

TEST_F(GroupWisePresenceTest, RunningIsMatchedIgnoringCase)
{
    for (const QString &name : {QString("grpwise.exe"), QString("GRPWISE.EXE"), QString("GrpWise.Exe")}) {
        fake->processes = QStringList{"init", name};
        EXPECT_TRUE(IsGroupWiseRunning()) << name.toStdString();
    }
    fake->processes = std::nullopt; // the list cannot be read
    EXPECT_FALSE(IsGroupWiseRunning());
    EXPECT_FALSE(IsGroupWiseInstalled());
}

TEST_F(GroupWisePresenceTest, AccountIsUnassignedUnlessLoginGivesOne)
{
    EXPECT_FALSE(GetGroupWiseAccount().isValid());
    // A null object pointer counts as no account.
    fake->account = QVariant::fromValue<QObject *>(nullptr); // a null account object
    EXPECT_FALSE(GetGroupWiseAccount().isValid());
    fake->throwOnLogin = true;
    // An exception from login is caught, and the result is no account.
    EXPECT_FALSE(GetGroupWiseAccount().isValid());
    fake->throwOnLogin = false;
    fake->account = QVariant(QStringLiteral("account of user1"));
    EXPECT_EQ(GetGroupWiseAccount().toString(), "account of user1");
}

TEST_F(GroupWisePresenceTest, RefreshWithoutCommanderIsQuiet)
{
    // The fake throws because no Commander is registered, and the refresh must swallow it.
    EXPECT_NO_THROW(RefreshGroupWise());
    fake->commanderRegistered = true;
    RefreshGroupWise();
    EXPECT_EQ(fake->commands, QStringList({"Refresh()"}));
}

TEST_F(GroupWisePresenceTest, InterfaceLanguageNames)
{
    // Codes match without regard to case, and "Fr" maps to "France". Unknown, empty or
    // space-padded codes such as " DE" give English.
    const std::pair<const char *, const char *> cases[] = {
        {"EN", "English"}, {"de", "Deutsch"}, {"Fr", "France"},   {"ES", "Espanol"},
        {"IT", "English"}, {"", "English"},   {" DE", "English"},
    };
    for (const auto &[code, name] : cases) {
        fake->languageCode = code;
        EXPECT_EQ(GetGroupWiseInterfaceLanguage(), name) << code;
    }
}

void setClientLanguage(const QString &language)
{
    // Writes the client's language setting under the current user's key, creating the key if
    // needed.
    TRegistry user(TRegistryRoot::CurrentUser);
    ASSERT_TRUE(user.OpenKey("\\Software\\Dravik\\FaxClient", true));
    ASSERT_TRUE(user.WriteString("Language", language));
}

// The installed files beside the program answer; France is not installed.
TEST_F(GroupWisePresenceTest, GroupWiseTextsFallBackToClientThenEnglish)
{
    // France has no installed texts, so the client's language is used. It defaults to English,
    // where text 2 is "Save".
    fake->languageCode = "FR";
    EXPECT_EQ(GetClientLanguage(), "English");
    EXPECT_EQ(GetGWLanguageString(2), "Save");

    setClientLanguage("Deutsch");
    EXPECT_EQ(GetClientLanguage(), "Deutsch");
    EXPECT_EQ(GetGWLanguageString(2), QStringLiteral("Speichern"));

    // A language with no installed texts falls back to English, and so does a name that is a
    // relative path.
    setClientLanguage("Klingon");
    EXPECT_EQ(GetGWLanguageString(2), "Save");
    setClientLanguage("../Languages/Deutsch");
    EXPECT_EQ(GetGWLanguageString(2), "Save");

    // GroupWise's own installed language wins over the client's setting, which still holds the
    // path-like name.
    fake->languageCode = "DE";
    EXPECT_EQ(GetGWLanguageString(2), QStringLiteral("Speichern"));
    // An unknown text index gives an empty string.
    EXPECT_EQ(GetGWLanguageString(99999), QString());
}

TEST(GroupWiseEnvironment, DefaultReadsTheRegistryAndIsNotInstalled)
{
    qvtest::Sandbox sandbox;
    // With nullptr the helpers use the default environment, which finds no GroupWise in the
    // sandbox.
    TGroupWiseEnvironment::SetCurrent(nullptr);
    EXPECT_FALSE(IsGroupWiseInstalled());
    EXPECT_EQ(GetGroupWiseInterfaceLanguage(), "English");
    EXPECT_FALSE(GetGroupWiseAccount().isValid());
    EXPECT_NO_THROW(RefreshGroupWise());

    TRegistry user(TRegistryRoot::CurrentUser);
    ASSERT_TRUE(user.OpenKey("\\Software\\Novell\\GroupWise\\Interface Language", true));
    // The interface language is read from the key's default value.
    ASSERT_TRUE(user.WriteString(kRegistryDefaultValueName, "DE"));
    EXPECT_EQ(GetGroupWiseInterfaceLanguage(), "Deutsch");

    // Reading the client's language writes nothing back.
    EXPECT_EQ(GetClientLanguage(), "English");
    TRegistry check(TRegistryRoot::CurrentUser);
    // The client's key must not have been created by the read above.
    EXPECT_FALSE(check.KeyExists("\\Software\\Dravik\\FaxClient"));
}

TEST(GroupWiseEnvironment, ProcessListHoldsThisProgram)
{
    const std::optional<QStringList> names = TGroupWiseEnvironment().RunningProcessNames();
    ASSERT_TRUE(names.has_value());
    // The process list may hold either the full name or its first 15 characters.
    EXPECT_TRUE(names->contains("test_commons_clients") || names->contains("test_commons_cl"));
}

} // namespace
