#include "transports/oauth/OAuthRedirectListener.h"
#include "transports/oauth/OAuthGoogle.h"

#include "commons_clients/settings/SettingsStore.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "platform/settings/Registry.h"
#include "tests/common/TestSupport.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

class OAuthRedirectListenerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(LoadLanguage("English", qvtest::sourcePath("data/Languages"))); }

    void setMachinePort(const QString &value)
    {
        ASSERT_TRUE(qvtest::writeFile(TRegistry::RootFileName(TRegistryRoot::LocalMachine),
                                      "[" + TRegistry::SectionOf(SettingsRegistryKeyPath(ssMain)).toUtf8() +
                                          "]\nOAuthRedirectPort=" + value.toUtf8() + "\n"));
    }

    qvtest::Sandbox sandbox;
};

// The port is the one the providers' registrations name; an administrator may name another one
// that is registered too. What is no port leaves the usual one.
TEST_F(OAuthRedirectListenerTest, RegisteredPortIsAMachineSetting)
{
    EXPECT_EQ(TOAuthRedirectListener::RegisteredPort(), 34000);
    const std::pair<const char *, int> cases[] = {{"34567", 34567}, {"0", 34000},    {"65536", 34000},
                                                  {"-5", 34000},    {"port", 34000}, {"65535", 65535}};
    for (const auto &[value, port] : cases) {
        setMachinePort(value);
        EXPECT_EQ(TOAuthRedirectListener::RegisteredPort(), port) << value;
        // Refreshes name the address the sign-in listened on.
        EXPECT_EQ(TOAuthGoogle().RedirectUri, QStringLiteral("http://127.0.0.1:%1").arg(port)) << value;
    }
}

// A taken port is named in the sign-in window with whoever holds it and how it can be freed.
TEST_F(OAuthRedirectListenerTest, TakenPortSaysWhoHoldsItAndHowToFreeIt)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    const quint16 port = occupant.serverPort();
    TOAuthRedirectListener listener;
    EXPECT_FALSE(listener.Listen(port));
    const QString mine = FormatText(GetLanguageText(90450), {QString::number(port), "OAuthRedirectPort"});
    EXPECT_EQ(listener.ErrorString().toStdString(), mine.toStdString());
    EXPECT_TRUE(mine.contains("another program of yours")) << mine.toStdString();
    occupant.close();
    EXPECT_TRUE(listener.Listen(port));
    EXPECT_TRUE(listener.ErrorString().isEmpty());
    listener.Close();

    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's listener needs root to start";
    QProcess theirs;
    theirs.start("runuser", {"-u", "nobody", "--", "/usr/bin/python3", "-c",
                             "import socket,sys,time\ns=socket.socket()\ns.bind(('127.0.0.1',0))\ns.listen()\n"
                             "print(s.getsockname()[1],flush=True)\ntime.sleep(60)"});
    ASSERT_TRUE(theirs.waitForReadyRead(10000));
    const quint16 theirPort = quint16(theirs.readLine().trimmed().toUInt());
    ASSERT_NE(theirPort, 0);
    EXPECT_FALSE(listener.Listen(theirPort));
    EXPECT_EQ(
        listener.ErrorString().toStdString(),
        FormatText(GetLanguageText(90451), {QString::number(theirPort), "nobody", "OAuthRedirectPort"}).toStdString());
    theirs.kill();
    theirs.waitForFinished();
}

// A flood of idle connections cannot use up the program's descriptors: the listener holds a few at
// once and closes the oldest, and still answers the browser.
TEST_F(OAuthRedirectListenerTest, HoldsAFewConnectionsAndClosesTheOldest)
{
    TOAuthRedirectListener listener;
    ASSERT_TRUE(listener.Listen(0));
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 60; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, listener.Port());
        ASSERT_TRUE(idle.back()->waitForConnected(5000));
        QTest::qWait(5);
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return listener.ConnectionCount() == TOAuthRedirectListener::MaxConnections; }, 5000))
        << listener.ConnectionCount();
    // The oldest were closed, the newest are still held.
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle.front()->state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(idle.back()->state(), QAbstractSocket::ConnectedState);

    QTcpSocket browser;
    browser.connectToHost(QHostAddress::LocalHost, listener.Port());
    ASSERT_TRUE(browser.waitForConnected(5000));
    browser.write("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.bytesAvailable() > 0 || !browser.isOpen(); }, 5000));
    EXPECT_TRUE(browser.readAll().startsWith("HTTP/1.1 404"));
    EXPECT_LE(listener.ConnectionCount(), TOAuthRedirectListener::MaxConnections);
}

} // namespace
