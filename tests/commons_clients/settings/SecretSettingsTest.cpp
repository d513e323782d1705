/*
 * Checks where password-like settings are kept. With a secret store answering, none of them
 * reaches the user's settings file. Without one, the file keeps scrambled passwords and plain
 * tokens. Once a store answers again, values found in the file move into it and their file entries
 * are emptied. Every test runs in the SettingsTest sandbox with a FakeSecretStoreScope installed.
 */
#include "tests/commons_clients/settings/FakeSecretStore.h"
#include "tests/commons_clients/settings/SettingsFixture.h"

namespace {

// Setter and getter pairs of the nine secret settings, walked in order by the first test.
const std::pair<void (*)(const QString &), QString (*)()> kPasswordLike[] = {
    {SetGMailLogin, GetGMailLogin},
    {SetExchangeLogin, GetExchangeLogin},
    {SetExchangePassword, GetExchangePassword},
    {SetProxyLogin, GetProxyLogin},
    {SetProxyPassword, GetProxyPassword},
    {SetSMTPLogin, GetSMTPLogin},
    {SetSMTPPassword, GetSMTPPassword},
    {SetGMailRefreshToken, GetGMailRefreshToken},
    {SetExchangeRefreshToken, GetExchangeRefreshToken},
};

} // namespace

TEST_F(SettingsTest, WithSecretStoreNoSecretReachesTheUserFile)
{
    FakeSecretStoreScope secrets;
    int i = 0;
    for (const auto &[set, get] : kPasswordLike) {
        // Each value is different and holds a euro sign, which the scrambled form could not
        // restore, so only the store can hold it.
        const QString secret = QString("Pa55-%1-\u20AC").arg(i++);
        set(secret);
        EXPECT_EQ(get(), secret);
    }
    const QByteArray file = qvtest::readFile(sandbox.userRegistryFile());
    EXPECT_FALSE(file.contains("Pa55"));
    // Neither the plain nor the scrambled prefix may appear in the file.
    EXPECT_FALSE(file.contains(ScramblePassword("Pa55", false).toUtf8()));
    EXPECT_EQ(secrets.store->values.size(), 9);

    // Setting an empty password removes the key from the store rather than storing an empty value.
    SetSMTPPassword(QString());
    EXPECT_FALSE(secrets.store->values.contains("SMTPPassword"));
    EXPECT_EQ(GetSMTPPassword(), "");
}

TEST_F(SettingsTest, WithoutSecretStoreTheUserFileKeepsTheStoredForms)
{
    FakeSecretStoreScope secrets;
    secrets.store->available = false;
    SetSMTPPassword("pw");
    SetGMailRefreshToken("1//token");
    // The password is kept scrambled and the refresh token in plain text, and the file is readable
    // neither by group nor by others.
    EXPECT_EQ(userValue("SMTPPassword").value_or(""), ScramblePassword("pw", false));
    EXPECT_EQ(userValue("GMailRefreshToken").value_or(""), "1//token");
    EXPECT_EQ(GetSMTPPassword(), "pw");
    EXPECT_EQ(GetGMailRefreshToken(), "1//token");
    EXPECT_EQ(QFile::permissions(sandbox.userRegistryFile()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // A password the scrambled form cannot restore is refused, and the old one stays.
    EXPECT_THROW(SetSMTPPassword(QStringLiteral("\u20AC-pw")), ERegistryException);
    EXPECT_EQ(GetSMTPPassword(), "pw");

    // Once a store answers, values found in the file move into it.
    secrets.store->available = true;
    EXPECT_EQ(GetSMTPPassword(), "pw");
    EXPECT_EQ(GetGMailRefreshToken(), "1//token");
    EXPECT_EQ(secrets.store->values.value("SMTPPassword"), "pw");
    EXPECT_EQ(userValue("SMTPPassword").value_or("<none>"), "");
    EXPECT_EQ(userValue("GMailRefreshToken").value_or("<none>"), "");
}

// A scrambled value written straight into the file reads back as the plain login when no store
// answers.
TEST_F(SettingsTest, StoredScrambledValuesOfEarlierInstallationsStillRead)
{
    FakeSecretStoreScope secrets;
    secrets.store->available = false;
    setUserValue("ProxyLogin", ScramblePassword("proxy-user", false));
    EXPECT_EQ(GetProxyLogin(), "proxy-user");
}

// The file's newer value must replace the store's older one, and the file entry is emptied after
// the move.
TEST_F(SettingsTest, ValueWrittenWhileTheStoreWasAwayWinsOverTheStoresOlderOne)
{
    FakeSecretStoreScope secrets;
    SetExchangePassword("old");
    secrets.store->available = false;
    SetExchangePassword("new");
    secrets.store->available = true;
    EXPECT_EQ(GetExchangePassword(), "new");
    EXPECT_EQ(secrets.store->values.value("ExchangePassword"), "new");
    EXPECT_EQ(userValue("ExchangePassword").value_or("<none>"), "");
}
