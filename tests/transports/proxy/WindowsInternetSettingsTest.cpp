#include "transports/proxy/WindowsInternetSettings.h"

#include "platform/settings/Registry.h"
#include "platform/settings/RegistryException.h"
#include "tests/common/TestSupport.h"

#include <QNetworkProxy>
#include <gtest/gtest.h>

namespace {

struct ParseCase
{
    const char *value;
    const char *server;
    const char *port;
};

const ParseCase kParseCases[] = {
    {"http=proxy1:8080;https=proxy2:8443", "proxy1", "8080"},
    {"proxy3:3128", "proxy3", "3128"},
    // An https entry in front must not be taken for the http one.
    {"https=proxy2:8443;http=proxy1:8080", "proxy1", "8080"},
    {"ftp=f:21;HTTP=proxy5:81", "proxy5", "81"},
    {"https=proxy2:8443", "", ""},
    {"httpproxy:3128", "httpproxy", "3128"},
    {"proxy6", "", "proxy6"},
    {"", "", ""},
};

TEST(ProxyServerTextTest, ParsesTheHttpEntryOrThePlainValue)
{
    for (const ParseCase &c : kParseCases) {
        QString server = "x", port = "y";
        TWindowsInternetSettings::ParseProxyServer(c.value, server, port);
        EXPECT_EQ(server, c.server) << c.value;
        EXPECT_EQ(port, c.port) << c.value;
    }
}

struct MergeCase
{
    const char *oldValue;
    const char *merged;
};

const MergeCase kMergeCases[] = {
    {"ftp=f:21;http=old:3128;https=s:443", "ftp=f:21;http=proxy4:80;https=s:443"},
    {"", "proxy4:80"},
    {"old:3128", "proxy4:80"},
    {"httpold:3128", "proxy4:80"},
    // No entry may be dropped, whatever the order.
    {"https=s:443;ftp=f:21", "https=s:443;ftp=f:21;http=proxy4:80"},
    {"https=s:443;http=old:1;socks=k:1080", "https=s:443;http=proxy4:80;socks=k:1080"},
};

TEST(ProxyServerTextTest, MergeReplacesOnlyTheHttpEntry)
{
    for (const MergeCase &c : kMergeCases)
        EXPECT_EQ(TWindowsInternetSettings::MergeHttpProxy(c.oldValue, "proxy4", "80"), c.merged) << c.oldValue;
}

class InternetSettingsRegistryTest : public ::testing::Test
{
protected:
    static void writeValue(const QString &name, const QString &value)
    {
        TRegistry registry(TRegistryRoot::CurrentUser);
        ASSERT_TRUE(registry.OpenKey(TWindowsInternetSettings::InternetSettingsKey, true));
        ASSERT_TRUE(registry.WriteString(name, value));
    }
    static QString readValue(const QString &name)
    {
        TRegistry registry(TRegistryRoot::CurrentUser);
        if (!registry.OpenKeyReadOnly(TWindowsInternetSettings::InternetSettingsKey))
            return "<no key>";
        return registry.ReadString(name).value_or("<missing>");
    }

    qvtest::Sandbox m_sandbox;
};

TEST_F(InternetSettingsRegistryTest, SavedProxyReadsBackAndKeepsOtherEntries)
{
    writeValue("ProxyServer", "https=s:443;ftp=f:21");
    TWindowsInternetSettings::SaveProxySettings("proxy4", "80", true);
    EXPECT_EQ(readValue("ProxyServer"), "https=s:443;ftp=f:21;http=proxy4:80");

    QString server, port;
    bool enabled = false;
    TWindowsInternetSettings::GetProxyData(server, port, enabled);
    EXPECT_EQ(server, "proxy4");
    EXPECT_EQ(port, "80");
    EXPECT_TRUE(enabled);

    TWindowsInternetSettings::SaveProxySettings("proxy4", "80", false);
    TWindowsInternetSettings::GetProxyData(server, port, enabled);
    EXPECT_FALSE(enabled);
}

TEST_F(InternetSettingsRegistryTest, MissingKeyReadsEmptyAndLeavesEnabledAlone)
{
    QString server = "s", port = "p";
    bool enabled = true;
    TWindowsInternetSettings::GetProxyData(server, port, enabled);
    EXPECT_TRUE(server.isEmpty());
    EXPECT_TRUE(port.isEmpty());
    EXPECT_TRUE(enabled);
}

TEST_F(InternetSettingsRegistryTest, RevocationSwitchIsRecordedAndRestored)
{
    bool lastState = false;
    writeValue("ProxyServer", "");
    EXPECT_THROW(TWindowsInternetSettings::TurnOffCertificateReview(lastState), ERegistryException);

    TWindowsInternetSettings::SetCertificateReview(true);
    TWindowsInternetSettings::TurnOffCertificateReview(lastState);
    EXPECT_TRUE(lastState);
    bool now = true;
    TWindowsInternetSettings::TurnOffCertificateReview(now);
    EXPECT_FALSE(now);
    TWindowsInternetSettings::SetCertificateReview(lastState);
    TWindowsInternetSettings::TurnOffCertificateReview(now);
    EXPECT_TRUE(now);
}

TEST(ProcessProxyTest, SetsOrClearsTheApplicationProxy)
{
    TWindowsInternetSettings::SetProxyForCurrentProcess("proxy7", "3128", true);
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), "proxy7");
    EXPECT_EQ(QNetworkProxy::applicationProxy().port(), 3128);
    TWindowsInternetSettings::SetProxyForCurrentProcess("proxy7", "none", true);
    EXPECT_EQ(QNetworkProxy::applicationProxy().port(), 80);
    TWindowsInternetSettings::SetProxyForCurrentProcess("", "", false);
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
}

} // namespace
