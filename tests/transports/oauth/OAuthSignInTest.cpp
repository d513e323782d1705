/*
 * Tests the interactive sign-in end to end. TOAuthSignIn listens on a loopback port and hands the
 * provider's page to a fake browser. The browser replays the provider's redirect to that listener,
 * and the sign-in then exchanges the code at the local peer and reads the user's address.
 * FakeBrowser records each page opened and when, and sends the redirect on the next event-loop
 * turn; tests swap its redirectQuery to send wrong, late or no redirects. Outcomes are read from
 * the Succeeded and Failed signals and from the peer's request log.
 */
#include "tests/transports/oauth/OAuthPeerFixture.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "transports/oauth/OAuthMicrosoft.h"
#include "transports/oauth/OAuthRegistration.h"
#include "transports/oauth/OAuthSignIn.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

// Polls every 20 ms while spinning the event loop, so network replies and timers keep running. The
// final call reports the state at the deadline rather than the last poll's.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QTest::qWait(20);
    return done();
}

// Stands in for the user's browser: remembers every sign-in page it is asked to open and
// follows the provider's redirect to the loopback listener with a code (or what a test asks).
class FakeBrowser
{
public:
    // Builds the query of the redirect for the page of that pass; empty sends nothing.
    std::function<QString(const QUrlQuery &page, int pass)> redirectQuery = [](const QUrlQuery &page, int pass) {
        // pass counts opened pages from 1, so the first redirect carries code-1 and the second
        // code-2; the state is echoed from the page.
        return QStringLiteral("state=%1&code=code-%2&scope=x").arg(page.queryItemValue("state")).arg(pass);
    };

    TOAuthSignIn::BrowserOpener opener()
    {
        return [this](const QUrl &url) {
            opened << url;
            openedAt << m_clock.elapsed();
            const QUrlQuery page(url);
            // The pass is taken after appending, so it is 1 on the first page.
            const QString query = redirectQuery(page, int(opened.size()));
            if (!query.isEmpty())
                QTimer::singleShot(0, [this, page, query] { get(page.queryItemValue("redirect_uri") + "/?" + query); });
            return true;
        };
    }

    // A GET to the listener; its page lands in pages.
    void get(const QString &url)
    {
        QNetworkReply *reply = m_manager.get(QNetworkRequest(QUrl(url)));
        // The reply is the context object, so the handler goes with it. Pages are added in the
        // order the replies finish, not the order they were sent.
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            pages << QString::fromUtf8(reply->readAll());
            reply->deleteLater();
        });
    }

    QList<QUrl> opened;
    QList<qint64> openedAt;
    QStringList pages;

private:
    QNetworkAccessManager m_manager;
    // Started at construction, so openedAt holds milliseconds since the browser was made.
    QElapsedTimer m_clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};

class OAuthSignInTest : public OAuthPeerFixture
{
protected:
    void SetUp() override
    {
        OAuthPeerFixture::SetUp();
        m_saved[0] = GetOAuthRegistration(TOAuthKind::Google);
        m_saved[1] = GetOAuthRegistration(TOAuthKind::Microsoft);
        // Both registrations point at the peer; Microsoft has no client secret.
        SetOAuthRegistration(TOAuthKind::Google, {"gid", "gsecret", base(), base()});
        SetOAuthRegistration(TOAuthKind::Microsoft, {"mid", "", base(), base()});
    }
    void TearDown() override
    {
        // The sign-in and its listener are destroyed before the registrations are restored and the
        // peer and sandbox go.
        m_signIn.reset();
        SetOAuthRegistration(TOAuthKind::Google, m_saved[0]);
        SetOAuthRegistration(TOAuthKind::Microsoft, m_saved[1]);
        OAuthPeerFixture::TearDown();
    }

    TOAuthSignIn &makeSignIn(int kind)
    {
        // Replaces, and so destroys, any earlier sign-in. No proxy is set, and pages go to the
        // fake browser.
        m_signIn = std::make_unique<TOAuthSignIn>(kind, false, "", "", "", "", m_browser.opener());
        return *m_signIn;
    }

    QList<QJsonObject> requestsTo(const QString &path) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &request : requests())
            if (request["path"].toString() == path)
                out << request;
        return out;
    }

    static QJsonObject googleReplies()
    {
        return {{"/o/oauth2/token", reply(200, R"({"access_token":"at-g","expires_in":3599,"refresh_token":"rt-g"})")},
                {"/oauth2/v1/userinfo", reply(200, R"({"id":"7","email":"user@gmail.test"})")}};
    }

    FakeBrowser m_browser;
    std::unique_ptr<TOAuthSignIn> m_signIn;
    TOAuthRegistration m_saved[2];
};

TEST_F(OAuthSignInTest, GoogleSignsInWithOnePass)
{
    setReplies(googleReplies());
    TOAuthSignIn &signIn = makeSignIn(1);
    QSignalSpy succeeded(&signIn, &TOAuthSignIn::Succeeded);
    // Port 0 lets the listener take any free port.
    ASSERT_TRUE(signIn.Start(0)) << signIn.ErrorText().toStdString();
    ASSERT_TRUE(succeeded.wait(20000));
    EXPECT_EQ(signIn.RefreshToken(), "rt-g");
    EXPECT_EQ(signIn.UserEmail(), "user@gmail.test");
    EXPECT_EQ(m_browser.opened.size(), 1);
    const QList<QJsonObject> tokens = requestsTo("/o/oauth2/token");
    ASSERT_EQ(tokens.size(), 1);
    // The exchange uses the first pass's code and is followed by a code_verifier field.
    EXPECT_TRUE(tokens[0]["body"].toString().contains("&code=code-1&grant_type=authorization_code&code_verifier="));
    // The user-information request carries the new access token under the OAuth scheme.
    EXPECT_EQ(requestsTo("/oauth2/v1/userinfo")[0]["headers"].toObject()["authorization"].toString(), "OAuth at-g");
    ASSERT_TRUE(waitUntil([this] { return m_browser.pages.size() == 1; }, 5000));
    // The page the listener returns for the redirect contains text 488.
    EXPECT_TRUE(m_browser.pages[0].contains(GetLanguageText(488)));
    // Done: the port is free again.
    EXPECT_FALSE(signIn.Listener().IsListening());
}

TEST_F(OAuthSignInTest, MicrosoftSignsInWithTwoPassesKeepingTheFirstRefreshToken)
{
    // The token endpoint serves these in turn: the first to the first pass's exchange, the second
    // to the second pass's.
    const QJsonArray tokenReplies{
        reply(200, R"({"access_token":"at-ex","expires_in":3599,"refresh_token":"rt-ex"})"),
        reply(200, R"({"access_token":"at-graph","expires_in":3599,"refresh_token":"rt-gr"})")};
    setReplies({{"/common/oauth2/v2.0/token", tokenReplies},
                {"/v1.0/me/", reply(200, R"({"displayName":"U","mail":"user@contoso.test"})")}});
    TOAuthSignIn &signIn = makeSignIn(2);
    QSignalSpy succeeded(&signIn, &TOAuthSignIn::Succeeded);
    ASSERT_TRUE(signIn.Start(0)) << signIn.ErrorText().toStdString();
    ASSERT_TRUE(succeeded.wait(30000));
    // The first pass's refresh token is kept; rt-gr from the second pass is not.
    EXPECT_EQ(signIn.RefreshToken(), "rt-ex");
    EXPECT_EQ(signIn.UserEmail(), "user@contoso.test");

    ASSERT_EQ(m_browser.opened.size(), 2);
    // The second page opens no sooner than SecondPassDelayMs after the first, less 100 ms of timer
    // slack.
    EXPECT_GE(m_browser.openedAt[1] - m_browser.openedAt[0], TOAuthSignIn::SecondPassDelayMs - 100);
    EXPECT_TRUE(m_browser.opened[0].toEncoded().contains("/.default%20offline_access"));
    EXPECT_TRUE(m_browser.opened[0].toString().contains("outlook.office365.com"));
    EXPECT_TRUE(m_browser.opened[1].toString().contains("graph.microsoft.com"));
    // Each pass gets its own state.
    EXPECT_NE(QUrlQuery(m_browser.opened[0]).queryItemValue("state"),
              QUrlQuery(m_browser.opened[1]).queryItemValue("state"));
    const QList<QJsonObject> tokens = requestsTo("/common/oauth2/v2.0/token");
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_TRUE(tokens[0]["body"].toString().contains("&code=code-1&"));
    // The second exchange asks for the Graph scope with the second pass's code.
    EXPECT_TRUE(tokens[1]["body"].toString().contains("scope=" + TOAuthMicrosoft::GraphScope + "&"));
    EXPECT_TRUE(tokens[1]["body"].toString().contains("&code=code-2&"));
    EXPECT_EQ(requestsTo("/v1.0/me/")[0]["headers"].toObject()["authorization"].toString(), "Bearer at-graph");
}

TEST_F(OAuthSignInTest, RedirectsWithAWrongStateAreRefused)
{
    setReplies(googleReplies());
    // A page elsewhere pushes its own code first; then the real redirect, code before state.
    m_browser.redirectQuery = [this](const QUrlQuery &page, int) {
        m_browser.get(page.queryItemValue("redirect_uri") + "/?code=attacker&state=12345");
        m_browser.get(page.queryItemValue("redirect_uri") + "/?code=attacker");
        return QStringLiteral("code=real&state=%1").arg(page.queryItemValue("state"));
    };
    TOAuthSignIn &signIn = makeSignIn(1);
    QSignalSpy succeeded(&signIn, &TOAuthSignIn::Succeeded);
    QSignalSpy rejected(&signIn.Listener(), &TOAuthRedirectListener::StateRejected);
    ASSERT_TRUE(signIn.Start(0));
    ASSERT_TRUE(succeeded.wait(20000));
    // Both stray redirects, one with a wrong state and one with none, raise StateRejected. Neither
    // ends the sign-in, so the real one still succeeds.
    EXPECT_EQ(rejected.size(), 2);
    const QList<QJsonObject> tokens = requestsTo("/o/oauth2/token");
    ASSERT_EQ(tokens.size(), 1);
    // Only the code from the redirect with the right state is exchanged.
    EXPECT_TRUE(tokens[0]["body"].toString().contains("&code=real&"));
}

TEST_F(OAuthSignInTest, RefusalAndMissingAddressFailWithoutResult)
{
    struct Case
    {
        const char *name;
        const char *userInfo;
        bool refuse;
        const char *message;
    };
    const Case cases[] = {
        {"user refused", R"({"email":"user@gmail.test"})", true, "access_denied"},
        {"address is null", R"({"email":null})", false, "e-mail address"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject replies = googleReplies();
        replies["/oauth2/v1/userinfo"] = reply(200, c.userInfo);
        setReplies(replies);
        // Each pass answers with either error=access_denied or code c<pass>, plus the page's
        // state.
        m_browser.redirectQuery = [refuse = c.refuse](const QUrlQuery &page, int pass) {
            return QStringLiteral("%1&state=%2")
                .arg(refuse ? QStringLiteral("error=access_denied") : QStringLiteral("code=c%1").arg(pass),
                     page.queryItemValue("state"));
        };
        TOAuthSignIn &signIn = makeSignIn(1);
        QSignalSpy failed(&signIn, &TOAuthSignIn::Failed);
        QSignalSpy succeeded(&signIn, &TOAuthSignIn::Succeeded);
        ASSERT_TRUE(signIn.Start(0));
        ASSERT_TRUE(failed.wait(20000));
        // The first argument of the first Failed signal carries the reason.
        EXPECT_TRUE(failed[0][0].toString().contains(c.message)) << failed[0][0].toString().toStdString();
        EXPECT_TRUE(succeeded.isEmpty());
        EXPECT_TRUE(signIn.UserEmail().isEmpty());
        m_signIn.reset();
    }
}

TEST_F(OAuthSignInTest, OtherRequestsGetTheFailurePageAndDoNotDisturb)
{
    setReplies(googleReplies());
    // No redirect is sent, so the sign-in waits while the test sends its own requests.
    m_browser.redirectQuery = [](const QUrlQuery &, int) { return QString(); };
    TOAuthSignIn &signIn = makeSignIn(1);
    QSignalSpy succeeded(&signIn, &TOAuthSignIn::Succeeded);
    ASSERT_TRUE(signIn.Start(0));
    const QString redirect = QUrlQuery(m_browser.opened[0]).queryItemValue("redirect_uri");
    // The redirect address names the port the listener actually got.
    EXPECT_EQ(redirect, QStringLiteral("http://127.0.0.1:%1").arg(signIn.Listener().Port()));
    m_browser.get(redirect + "/favicon.ico");
    ASSERT_TRUE(waitUntil([this] { return m_browser.pages.size() == 1; }, 5000));
    // A path other than the redirect gets the failure page: text 487 in the body and text 489,
    // HTML-escaped, as the title.
    EXPECT_TRUE(m_browser.pages[0].contains(GetLanguageText(487)));
    EXPECT_TRUE(m_browser.pages[0].startsWith("<html><head><title>" + GetLanguageText(489).toHtmlEscaped()));
    // The stray request triggered no token request.
    EXPECT_TRUE(requests().isEmpty());

    // A correct redirect sent afterwards still completes the sign-in, so the stray request did not
    // end it.
    m_browser.get(redirect +
                  QStringLiteral("/?state=%1&code=late").arg(QUrlQuery(m_browser.opened[0]).queryItemValue("state")));
    ASSERT_TRUE(succeeded.wait(20000));
}

TEST_F(OAuthSignInTest, ListensOnLoopbackPortOnlyAndReportsABusyPort)
{
    m_browser.redirectQuery = [](const QUrlQuery &, int) { return QString(); };
    TOAuthSignIn &signIn = makeSignIn(2);
    // With no port given, Start uses the registered port, 34000 by default.
    ASSERT_TRUE(signIn.Start()) << signIn.ErrorText().toStdString();
    EXPECT_EQ(signIn.Listener().Address(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(signIn.Listener().Port(), 34000);
    ASSERT_EQ(m_browser.opened.size(), 1);
    EXPECT_EQ(QUrlQuery(m_browser.opened[0]).queryItemValue("redirect_uri"), "http://127.0.0.1:34000");
    // Every non-loopback IPv4 address of this machine must refuse the port, within 2 s each.
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        QTcpSocket socket;
        socket.connectToHost(address, 34000);
        EXPECT_FALSE(socket.waitForConnected(2000)) << address.toString().toStdString();
    }
    // Frees port 34000 for the busy-port half.
    m_signIn.reset();

    QTcpServer occupant;
    // With 34000 taken on loopback, the next Start fails before the browser is used, so opened
    // still holds only the first page.
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 34000));
    TOAuthSignIn &second = makeSignIn(1);
    EXPECT_FALSE(second.Start());
    EXPECT_FALSE(second.ErrorText().isEmpty());
    EXPECT_TRUE(m_browser.opened.size() == 1);
}

TEST_F(OAuthSignInTest, MissingClientIdentifierIsAnErrorBeforeListening)
{
    // An empty client identifier for Microsoft.
    SetOAuthRegistration(TOAuthKind::Microsoft, {"", "", base(), base()});
    TOAuthSignIn &signIn = makeSignIn(2);
    EXPECT_FALSE(signIn.Start(0));
    EXPECT_EQ(signIn.ErrorText(), GetLanguageText(TOAuthSignIn::NoClientIdentifierText));
    // The failure comes before listening and before any page is opened.
    EXPECT_FALSE(signIn.Listener().IsListening());
    EXPECT_TRUE(m_browser.opened.isEmpty());
}

TEST_F(OAuthSignInTest, TheAdministratorSuppliesTheClientIdentifiersInTheMachineSettings)
{
    // Clears the registrations set by earlier code, so the values come from the machine settings
    // file written next.
    ResetOAuthRegistration(TOAuthKind::Google);
    ResetOAuthRegistration(TOAuthKind::Microsoft);
    ASSERT_TRUE(qvtest::writeFile(m_sandbox->machineRegistryFile(), "[SOFTWARE\\Dravik\\FaxClient]\n"
                                                                    "OAuthGoogleClientId=g-id.apps\n"
                                                                    "OAuthGoogleClientSecret=g-secret\n"
                                                                    "OAuthMicrosoftClientId=ms-id\n"));
    const TOAuthRegistration google = GetOAuthRegistration(TOAuthKind::Google);
    EXPECT_EQ(google.ClientID, "g-id.apps");
    EXPECT_EQ(google.ClientSecret, "g-secret");
    // Only a client identifier is written for Microsoft.
    EXPECT_EQ(GetOAuthRegistration(TOAuthKind::Microsoft).ClientID, "ms-id");
}

} // namespace
