/*
 * Runs the token-refresh thread against a local HTTPS peer that plays both providers' token
 * endpoints. Each case checks the access token, the lifetime, refresh-token rotation, the error
 * record and the exact requests sent. SetUp points both registrations at the peer and TearDown
 * restores the saved ones. Each test scripts the peer with setReplies before building a thread,
 * then waits for it and reads its results and the peer's request log. Kind 1 is served on the
 * Google token path and kind 2 on the Microsoft one.
 */
#include "tests/transports/oauth/OAuthPeerFixture.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tests/common/ScopedState.h"
#include "transports/oauth/OAuth.h"
#include "transports/oauth/OAuthConnectThread.h"
#include "transports/oauth/OAuthRegistration.h"

#include <QDir>

namespace {

class OAuthConnectThreadTest : public OAuthPeerFixture
{
protected:
    void SetUp() override
    {
        OAuthPeerFixture::SetUp();
        m_saved[0] = GetOAuthRegistration(TOAuthKind::Google);
        m_saved[1] = GetOAuthRegistration(TOAuthKind::Microsoft);
        // Both authority and API bases point at the peer; the Microsoft registration gets an empty
        // client secret.
        SetOAuthRegistration(TOAuthKind::Google, {"gid", "gsecret", base(), base()});
        SetOAuthRegistration(TOAuthKind::Microsoft, {"mid", "", base(), base()});
    }
    void TearDown() override
    {
        // Restored before the fixture tears down the peer, so later tests see the registrations
        // that were in force before this one.
        SetOAuthRegistration(TOAuthKind::Google, m_saved[0]);
        SetOAuthRegistration(TOAuthKind::Microsoft, m_saved[1]);
        OAuthPeerFixture::TearDown();
    }

    static void runToEnd(TOAuthConnectThread &thread)
    {
        // wait() also returns true for a thread that never ran, so isFinished is checked as well;
        // the 60 s limit bounds a hung refresh.
        ASSERT_TRUE(thread.wait(60000));
        ASSERT_TRUE(thread.isFinished());
    }

    // Registrations in force before SetUp: index 0 is Google, index 1 is Microsoft.
    TOAuthRegistration m_saved[2];
};

struct ExpiryCase
{
    const char *reply;
    int expiresIn;
};

// Each reply is paired with the lifetime the thread must report. Whole numbers, as JSON numbers or
// numeric strings, are taken as given, so "1800" gives 1800. A missing, non-numeric, fractional or
// negative expires_in falls back to 3600: "soon", 12.5 and -5 all give 3600.
const ExpiryCase kExpiryCases[] = {
    {R"({"access_token":"at","expires_in":3599})", 3599},
    {R"({"access_token":"at","expires_in":"1800"})", 1800},
    {R"({"access_token":"at"})", 3600},
    {R"({"access_token":"at","expires_in":"soon"})", 3600},
    {R"({"access_token":"at","expires_in":12.5})", 3600},
    {R"({"access_token":"at","expires_in":-5})", 3600},
};

TEST_F(OAuthConnectThreadTest, RefreshGivesTokenAndLifetime)
{
    for (const ExpiryCase &c : kExpiryCases) {
        SCOPED_TRACE(c.reply);
        // Replies are set per case, so each thread sees only that case's body.
        setReplies({{"/o/oauth2/token", reply(200, c.reply)}});
        // First argument false, unlike the rotation test, which passes true and calls start()
        // itself; the login and proxy fields are empty and proxy use is off.
        TOAuthConnectThread thread(false, 1, "rt-g", "", "", "", "", false);
        runToEnd(thread);
        EXPECT_TRUE(thread.Connected());
        EXPECT_EQ(thread.AccessToken(), "at");
        EXPECT_EQ(thread.ExpiresIn(), c.expiresIn);
        EXPECT_EQ(thread.Error().FErrorLevel, elNoError);
        EXPECT_FALSE(thread.RefreshTokenRotated());
    }
    // Only the first body is checked, since every case sends the same form. It carries the fields
    // in this order and the registered loopback redirect address.
    ASSERT_FALSE(requests().isEmpty());
    EXPECT_EQ(requests()[0]["body"].toString(),
              "client_id=gid&client_secret=gsecret&redirect_uri=http://127.0.0.1:34000&refresh_token=rt-g"
              "&grant_type=refresh_token");
}

TEST_F(OAuthConnectThreadTest, RotatedMicrosoftTokenIsReturnedAndSaved)
{
    // Seeds the stored exchange token so that saving the rotated one shows below.
    SetExchangeRefreshToken("rt-old");
    setReplies({{"/common/oauth2/v2.0/token",
                 reply(200, R"({"access_token":"at-m","expires_in":3599,"refresh_token":"rt-new"})")}});
    TOAuthConnectThread thread(true, 2, "rt-old", "", "", "", "", false);
    thread.start();
    runToEnd(thread);
    EXPECT_TRUE(thread.Connected());
    EXPECT_TRUE(thread.RefreshTokenRotated());
    EXPECT_EQ(thread.RefreshToken(), "rt-new");
    // The rotated token replaces the stored one, not just the thread's copy.
    EXPECT_EQ(GetExchangeRefreshToken(), "rt-new");
    // The Microsoft refresh asks for the mail-server scope plus offline_access, with the space
    // encoded as %20.
    EXPECT_TRUE(
        requests()[0]["body"].toString().contains("scope=https://outlook.office365.com/.default%20offline_access"));
}

// kind 1 or 2 picks the provider. errorId is the expected FErrorId, textNumber names the language
// text that ends the message, and requestSent says whether the peer must see a request. A null
// serverText means only the ending of the message is checked.
struct FailureCase
{
    const char *name;
    int kind;
    const char *refreshToken;
    int status;
    const char *body;
    int errorId;
    // The message: server text or empty, then the language text.
    const char *serverText;
    int textNumber;
    bool requestSent;
};

// An empty refresh token fails before any request, with the bare language text. A 4xx reply fails
// with its status as error id and its body before the text. A 200 reply without a usable access
// token fails with id 0 and some other text before the language text.
const FailureCase kFailureCases[] = {
    {"google empty token", 1, "", 200, "{}", 0, "", 481, false},
    {"microsoft empty token", 2, "", 200, "{}", 0, "", 490, false},
    {"google refused", 1, "rt", 400, R"({"error":"invalid_grant"})", 400, R"({"error":"invalid_grant"})", 481, true},
    {"microsoft refused", 2, "rt", 401, R"({"error":"invalid_client"})", 401, R"({"error":"invalid_client"})", 490,
     true},
    {"google no access token", 1, "rt", 200, R"({"expires_in":3600})", 0, nullptr, 198, true},
    {"microsoft no access token", 2, "rt", 200, R"({"access_token":null})", 0, nullptr, 492, true},
};

TEST_F(OAuthConnectThreadTest, FailuresFillTheErrorRecord)
{
    for (const FailureCase &c : kFailureCases) {
        SCOPED_TRACE(c.name);
        // The peer's log spans every case, so the count before this case is kept to measure only
        // its requests.
        const qsizetype before = requests().size();
        // Both token paths get the same reply, so one table serves either kind.
        setReplies(
            {{"/o/oauth2/token", reply(c.status, c.body)}, {"/common/oauth2/v2.0/token", reply(c.status, c.body)}});
        TOAuthConnectThread thread(false, c.kind, c.refreshToken, "", "", "", "", false);
        runToEnd(thread);
        EXPECT_FALSE(thread.Connected());
        EXPECT_TRUE(thread.AccessToken().isEmpty());
        EXPECT_EQ(thread.Error().FErrorLevel, elCritical);
        EXPECT_EQ(thread.Error().FErrorId, c.errorId);
        const QString text = GetLanguageText(c.textNumber);
        ASSERT_FALSE(text.isEmpty());
        if (!c.refreshToken[0])
            EXPECT_EQ(thread.Error().FErrorMessage, text);
        else if (c.serverText)
            EXPECT_EQ(thread.Error().FErrorMessage, QString(c.serverText) + "\r\n" + text);
        else
            EXPECT_TRUE(thread.Error().FErrorMessage.endsWith("\r\n" + text))
                << thread.Error().FErrorMessage.toStdString();
        // Must be 1 when the request went out and 0 when an empty token stopped it. For example,
        // "google empty token" adds no line to the log.
        EXPECT_EQ(requests().size() - before, c.requestSent ? 1 : 0);
    }
}

TEST_F(OAuthConnectThreadTest, UntrustedCertificateIsANetworkFailure)
{
    // A second CA is made in its own folder and handed to TOAuth for this scope. The peer's
    // certificate, issued by the fixture's CA, then fails the handshake.
    const QString otherFolder = m_sandbox->path("other-ca");
    QDir().mkpath(otherFolder);
    ASSERT_TRUE(qvtest::makeTestCertificates(otherFolder));
    const qvtest::ScopedTrustedCas<TOAuth> otherCa(QSslCertificate::fromPath(otherFolder + "/ca.pem"));
    setReplies({{"/common/oauth2/v2.0/token", reply(200, R"({"access_token":"at"})")}});
    TOAuthConnectThread thread(false, 2, "rt", "", "", "", "", false);
    runToEnd(thread);
    EXPECT_FALSE(thread.Connected());
    // A failed handshake is reported with id 0 rather than an HTTP status, and the message ends
    // with text 492. The peer logs nothing because no HTTP request got through.
    EXPECT_EQ(thread.Error().FErrorId, 0);
    EXPECT_TRUE(thread.Error().FErrorMessage.endsWith("\r\n" + GetLanguageText(492)));
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(OAuthConnectThreadTest, RefreshThroughTinyproxyWithLogin)
{
    setReplies({{"/o/oauth2/token", reply(200, R"({"access_token":"at-p","expires_in":3599})")}});
    // Starts a local proxy that demands this Basic login.
    const quint16 proxyPort = startTinyproxy({"proxyuser", "proxypass"});
    ASSERT_NE(proxyPort, 0);
    // The last argument turns proxy use on; the address and port name the local proxy.
    TOAuthConnectThread thread(false, 1, "rt", "proxyuser", "proxypass", "127.0.0.1", QString::number(proxyPort), true);
    runToEnd(thread);
    EXPECT_TRUE(thread.Connected()) << thread.Error().FErrorMessage.toStdString();
    EXPECT_EQ(thread.AccessToken(), "at-p");
    EXPECT_EQ(requests().size(), 1);

    // With the wrong password the proxy refuses, so the peer's log stays at the single request
    // from the first thread.
    TOAuthConnectThread wrongLogin(false, 1, "rt", "proxyuser", "wrong", "127.0.0.1", QString::number(proxyPort), true);
    runToEnd(wrongLogin);
    EXPECT_FALSE(wrongLogin.Connected());
    EXPECT_EQ(requests().size(), 1);
}

} // namespace
