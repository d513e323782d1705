/*
 * Tests the proxy-server text in the "scheme=host:port;..." form and the system proxy lookup.
 * ParseProxyServer picks the http entry regardless of case, or takes the plain value when there
 * are no entries. MergeHttpProxy replaces or adds only the http entry. The last test clears every
 * proxy variable, then sets https_proxy and no_proxy, and checks that GetProxyData and
 * SystemProxyFor follow them.
 */
#include "transports/proxy/WindowsInternetSettings.h"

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

// A value with only other schemes gives empty outputs. A value without a colon goes wholly into
// port, leaving server empty. "httpproxy" is a host name, not an http= entry.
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
        // The outputs are seeded with x and y to show that every case overwrites them, even with
        // empty text.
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

// A value without entries is replaced whole. A missing http entry is appended at the end, and the
// other entries keep their order.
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

// The desktop's proxy as desktop programs on Linux read it: the environment here (the desktop's
// own settings take part where the desktop provides them).
TEST(SystemProxyTest, ReadsTheDesktopsProxyAndHonoursItsExceptions)
{
    qvtest::Sandbox sandbox;
    // Both spellings of each variable are set empty so the host's own proxy settings cannot leak
    // into the test.
    for (const char *name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        sandbox.setEnv(name, QString());
    QString server = "s", port = "p";
    bool enabled = true;
    TWindowsInternetSettings::GetProxyData(server, port, enabled);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(server.isEmpty());
    EXPECT_TRUE(port.isEmpty());

    // Only https_proxy is set, yet GetProxyData reports it, and no_proxy exempts the intranet host
    // from SystemProxyFor.
    sandbox.setEnv("https_proxy", "http://proxy9.example.test:3129");
    sandbox.setEnv("no_proxy", "intranet.example.test");
    TWindowsInternetSettings::GetProxyData(server, port, enabled);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(server, "proxy9.example.test");
    EXPECT_EQ(port, "3129");
    EXPECT_EQ(TWindowsInternetSettings::SystemProxyFor(QUrl("https://intranet.example.test/EWS")).type(),
              QNetworkProxy::NoProxy);
    const QNetworkProxy outside = TWindowsInternetSettings::SystemProxyFor(QUrl("https://mail.example.test/EWS"));
    EXPECT_EQ(outside.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(outside.hostName(), "proxy9.example.test");
}

} // namespace
