/*
 * Tests the OAuth token client against a local peer that records every request it receives. The
 * areas covered are token requests for both providers, user-address lookups, failure reporting,
 * certificate trust, proxy use, sign-in URLs and reading JSON members. Each provider object comes
 * from a factory that aims both its authority and API base at the fixture's URL, so all traffic
 * lands on the peer. A test sets canned replies per path with setReplies, makes its calls, then
 * reads requests() to check method, path, query, body and headers. The request list grows across
 * calls within a test, and the loops count on that.
 */
#include "tests/transports/oauth/OAuthPeerFixture.h"

#include "tests/common/ScopedState.h"
#include "transports/oauth/OAuthGoogle.h"
#include "transports/oauth/OAuthMicrosoft.h"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace {

// Shared token reply. expires_in is a JSON number, yet Expires_in() is expected to give the text
// "3599". There is no refresh_token in it, so a stored refresh token must survive.
const char *const kTokenReply = R"({"access_token":"at-new","expires_in":3599,"token_type":"Bearer"})";

// Google client aimed at the peer. The secret holds both '+' and '/', so the expected bodies can
// show '+' sent as %2B while '/' is left as it is.
std::unique_ptr<TOAuth> makeGoogle(const QString &base)
{
    auto oauth = std::make_unique<TOAuthGoogle>();
    oauth->ClientID = "gid.apps";
    oauth->SetClientSecret("Sec/ret+24LettersDigits9");
    oauth->Scope = TOAuthGoogle::GmailScope;
    oauth->AuthorityBase = base;
    oauth->ApiBase = base;
    return oauth;
}

// Microsoft client on the common tenant with no secret. Its expected bodies carry a scope field in
// place of client_secret, and its token path includes the tenant.
std::unique_ptr<TOAuth> makeMicrosoft(const QString &base)
{
    auto oauth = std::make_unique<TOAuthMicrosoft>();
    oauth->ClientID = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    oauth->Scope = TOAuthMicrosoft::ExchangeScope;
    oauth->Tenant = TOAuthMicrosoft::CommonTenant;
    oauth->AuthorityBase = base;
    oauth->ApiBase = base;
    return oauth;
}

// One token exchange case: refresh chooses RefreshToken() over GetAccessToken(), and path and body
// are exactly what the peer must receive.
struct TokenCase
{
    const char *name;
    std::function<std::unique_ptr<TOAuth>(const QString &)> make;
    bool refresh;
    const char *path;
    const char *body;
};

// Bodies are compared as whole strings, so field order matters. The code 4/0Ab&x=1 must arrive as
// 4/0Ab%26x%3D1: '&' and '=' are encoded, '/' is not. redirect_uri goes unencoded, in refresh
// bodies as well.
const TokenCase kTokenCases[] = {
    {"google code", makeGoogle, false, "/o/oauth2/token",
     "client_id=gid.apps&client_secret=Sec/ret%2B24LettersDigits9&redirect_uri=http://127.0.0.1:34000"
     "&code=4/0Ab%26x%3D1&grant_type=authorization_code"},
    {"google refresh", makeGoogle, true, "/o/oauth2/token",
     "client_id=gid.apps&client_secret=Sec/ret%2B24LettersDigits9&redirect_uri=http://127.0.0.1:34000"
     "&refresh_token=1//rt-old&grant_type=refresh_token"},
    {"microsoft code", makeMicrosoft, false, "/common/oauth2/v2.0/token",
     "client_id=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0&scope=https://outlook.office365.com/.default%20offline_access"
     "&redirect_uri=http://127.0.0.1:34000&code=4/0Ab%26x%3D1&grant_type=authorization_code"},
    {"microsoft refresh", makeMicrosoft, true, "/common/oauth2/v2.0/token",
     "client_id=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0&scope=https://outlook.office365.com/.default%20offline_access"
     "&redirect_uri=http://127.0.0.1:34000&refresh_token=1//rt-old&grant_type=refresh_token"},
};

using OAuthTokenTest = OAuthPeerFixture;

TEST_F(OAuthTokenTest, TokenRequestsSendTheExactBodiesAndNoEmptyToken)
{
    // Both token paths answer with kTokenReply, so every case expects the access token at-new.
    setReplies({{"/o/oauth2/token", reply(200, kTokenReply)}, {"/common/oauth2/v2.0/token", reply(200, kTokenReply)}});
    int expected = 0;
    for (const TokenCase &c : kTokenCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TOAuth> oauth = c.make(base());
        // A code that would add form fields if it went in unencoded.
        oauth->Response_code = "4/0Ab&x=1";
        oauth->Refresh_token = "1//rt-old";
        // Code and refresh token are both set in every case; only the body shows which one the
        // chosen call sent.
        EXPECT_EQ(c.refresh ? oauth->RefreshToken() : oauth->GetAccessToken(), "at-new");
        EXPECT_EQ(oauth->Expires_in(), "3599");
        // The reply has no refresh_token, so the stored one must stay as it was rather than become
        // empty.
        EXPECT_EQ(oauth->Refresh_token, "1//rt-old");
        const QList<QJsonObject> seen = requests();
        // The list grows by one per case, so last() is always this case's request; after the
        // fourth case four are listed.
        ASSERT_EQ(seen.size(), ++expected);
        const QJsonObject request = seen.last();
        EXPECT_EQ(request["method"].toString(), "POST");
        EXPECT_EQ(request["path"].toString(), c.path);
        // Codes, tokens and secrets travel only in the form body, never in the query.
        EXPECT_EQ(request["query"].toString(), "");
        EXPECT_EQ(request["body"].toString(), c.body);
        const QJsonObject headers = request["headers"].toObject();
        EXPECT_EQ(headers["content-type"].toString(), "application/x-www-form-urlencoded");
        // Token requests carry no Authorization header.
        EXPECT_FALSE(headers.contains("authorization"));
    }
}

TEST_F(OAuthTokenTest, UserAddressRequestsCarryTheTokenHeader)
{
    // The Google lookup must send the token as "OAuth <token>", the Microsoft one as "Bearer
    // <token>".
    setReplies({{"/oauth2/v1/userinfo", reply(200, R"({"id":"1","email":"user@gmail.test"})")},
                {"/v1.0/me/", reply(200, R"({"displayName":"U","mail":"user@contoso.test"})")}});
    std::unique_ptr<TOAuth> google = makeGoogle(base());
    google->Access_token = "at-g";
    EXPECT_EQ(google->GetLoginedUserEmail(), "user@gmail.test");
    // The result is ignored; only the request this causes, seen[1], is checked.
    google->GETCommand(base() + "/oauth2/v1/userinfo", {"fields=email name", "q=a&b=c"});
    std::unique_ptr<TOAuth> microsoft = makeMicrosoft(base());
    microsoft->Access_token = "at-m";
    EXPECT_EQ(microsoft->GetLoginedUserEmail(), "user@contoso.test");

    const QList<QJsonObject> seen = requests();
    // The order is Google userinfo, then the GETCommand call, then Microsoft me.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0]["method"].toString(), "GET");
    // The token goes only in the header, leaving the query empty.
    EXPECT_EQ(seen[0]["query"].toString(), "");
    EXPECT_EQ(seen[0]["headers"].toObject()["authorization"].toString(), "OAuth at-g");
    // Each parameter stays one parameter.
    EXPECT_EQ(seen[1]["query"].toString(), "fields=email%20name&q=a%26b%3Dc");
    EXPECT_EQ(seen[2]["headers"].toObject()["authorization"].toString(), "Bearer at-m");
}

TEST_F(OAuthTokenTest, UserWithoutMailGivesNoAddress)
{
    // A JSON null for mail must give an empty address, not the text null.
    setReplies({{"/v1.0/me/", reply(200, R"({"displayName":"U","mail":null})")}});
    std::unique_ptr<TOAuth> microsoft = makeMicrosoft(base());
    microsoft->Access_token = "at-m";
    EXPECT_EQ(microsoft->GetLoginedUserEmail(), "");
}

TEST_F(OAuthTokenTest, RotatedRefreshTokenReplacesTheOldOne)
{
    // A refresh reply that includes refresh_token replaces the stored one. ext_expires_in is
    // ignored in favour of expires_in.
    setReplies(
        {{"/common/oauth2/v2.0/token", reply(200, R"({"access_token":"at-2","expires_in":3599,"ext_expires_in":7199,)"
                                                  R"("refresh_token":"rt-rotated"})")}});
    std::unique_ptr<TOAuth> oauth = makeMicrosoft(base());
    oauth->Refresh_token = "rt-old";
    EXPECT_EQ(oauth->RefreshToken(), "at-2");
    EXPECT_EQ(oauth->Refresh_token, "rt-rotated");
    EXPECT_EQ(oauth->Expires_in(), "3599");
}

TEST_F(OAuthTokenTest, FailuresThrowWithStatusAndServerText)
{
    struct Case
    {
        const char *name;
        int status;
        const char *body;
        int expectedStatus;
    };
    // expectedStatus 0 marks failures that come after an HTTP 200: a reply without access_token,
    // or one that is not JSON. Only the non-zero case is checked for the server's body text.
    const Case cases[] = {
        {"refused", 400, R"({"error":"invalid_grant"})", 400},
        {"no access token", 200, R"({"token_type":"Bearer","expires_in":3600})", 0},
        {"not json", 200, "<html>gateway</html>", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replies are replaced each round, so each case sees only its own answer.
        setReplies({{"/o/oauth2/token", reply(c.status, c.body)}});
        std::unique_ptr<TOAuth> oauth = makeGoogle(base());
        oauth->Refresh_token = "rt";
        oauth->Access_token = "";
        try {
            oauth->RefreshToken();
            ADD_FAILURE() << "no error";
        } catch (const EOAuthError &e) {
            EXPECT_EQ(e.StatusCode(), c.expectedStatus);
            if (c.expectedStatus != 0) {
                EXPECT_EQ(e.ServerText(), c.body);
            }
        }
        // A failed refresh must leave Access_token untouched, here empty.
        EXPECT_EQ(oauth->Access_token, "");
    }
}

TEST_F(OAuthTokenTest, UntrustedCertificateFailsBeforeAnyRequest)
{
    // A CA from a separately made certificate set is installed for TOAuth for the life of otherCa,
    // so the peer's certificate does not chain to it.
    const QString otherFolder = m_sandbox->path("other-ca");
    QDir().mkpath(otherFolder);
    ASSERT_TRUE(qvtest::makeTestCertificates(otherFolder));
    const qvtest::ScopedTrustedCas<TOAuth> otherCa(QSslCertificate::fromPath(otherFolder + "/ca.pem"));
    setReplies({{"/o/oauth2/token", reply(200, kTokenReply)}});
    std::unique_ptr<TOAuth> oauth = makeGoogle(base());
    oauth->Refresh_token = "rt";
    try {
        oauth->RefreshToken();
        ADD_FAILURE() << "an untrusted certificate was accepted";
    } catch (const EOAuthError &e) {
        // IsProtocolError is false because the failure comes at the connection, not from an HTTP
        // reply.
        EXPECT_FALSE(e.IsProtocolError());
    }
    // Nothing reached the peer, since the connection failed first.
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(OAuthTokenTest, RefreshGoesThroughTinyproxy)
{
    setReplies({{"/o/oauth2/token", reply(200, kTokenReply)}});
    // A port of 0 means the proxy did not start.
    const quint16 proxyPort = startTinyproxy();
    ASSERT_NE(proxyPort, 0);
    std::unique_ptr<TOAuth> oauth = makeGoogle(base());
    oauth->Refresh_token = "rt";
    oauth->UseProxy = true;
    oauth->ProxyHost = "127.0.0.1";
    // ProxyPort is text, so the port number is converted.
    oauth->ProxyPort = QString::number(proxyPort);
    EXPECT_EQ(oauth->RefreshToken(), "at-new");
    // The peer records the request once it has gone through the proxy.
    ASSERT_EQ(requests().size(), 1);

    // A proxy that is not there fails the request instead of going direct.
    m_proxy.reset();
    EXPECT_THROW(oauth->RefreshToken(), EOAuthError);
    // The count stays at one: the second attempt reached no peer.
    EXPECT_EQ(requests().size(), 1);
}

TEST_F(OAuthTokenTest, SignInUrlCarriesStateAndS256Challenge)
{
    // For each provider, a new authorization request must put a fresh state of at least 32
    // characters in the URL, plus the S256 challenge of the client's own verifier.
    for (auto make : {makeGoogle, makeMicrosoft}) {
        std::unique_ptr<TOAuth> oauth = make(base());
        oauth->NewAuthorizationRequest();
        const QUrlQuery query(QUrl(oauth->GetAccessURL()));
        EXPECT_EQ(query.queryItemValue("state"), oauth->State());
        EXPECT_GE(oauth->State().size(), 32);
        EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
        EXPECT_EQ(query.queryItemValue("code_challenge"), TOAuth::CodeChallenge(oauth->CodeVerifier()));
        EXPECT_EQ(query.queryItemValue("redirect_uri"), "http://127.0.0.1:34000");
        // The state must not be the fixed value 12345.
        EXPECT_FALSE(query.hasQueryItem("state") && query.queryItemValue("state") == "12345");

        // A second client must get its own state and verifier, so neither is reused between
        // sign-ins.
        std::unique_ptr<TOAuth> again = make(base());
        again->NewAuthorizationRequest();
        EXPECT_NE(again->State(), oauth->State());
        EXPECT_NE(again->CodeVerifier(), oauth->CodeVerifier());
    }
    // Worked out independently (Python hashlib, urlsafe base64 without padding).
    EXPECT_EQ(TOAuth::CodeChallenge("dBjftJeZ4CVP-mJ92K27uhbUJU3p1r_wW1gFWFOEjXk"),
              "EgIH4J-COlsYsXJwwXjE-xgiiF-hkkyXVEOx10r-Y4A");
}

TEST_F(OAuthTokenTest, CodeExchangeOfAStartedSignInSendsTheVerifier)
{
    // Unlike the table test, which starts no sign-in and expects no verifier, a started sign-in
    // must append code_verifier after grant_type.
    setReplies({{"/o/oauth2/token", reply(200, kTokenReply)}});
    std::unique_ptr<TOAuth> oauth = makeGoogle(base());
    oauth->NewAuthorizationRequest();
    oauth->Response_code = "c1";
    oauth->GetAccessToken();
    ASSERT_EQ(requests().size(), 1);
    EXPECT_TRUE(requests()[0]["body"].toString().endsWith("&code=c1&grant_type=authorization_code&code_verifier=" +
                                                          oauth->CodeVerifier()));
}

struct JsonCase
{
    const char *name;
    const char *json;
    const char *value;
};

// GetJSONParamValue reads only top-level members. A matching string elsewhere ("note":"mail") or a
// nested email is not taken. A number comes back as text. A null or missing member, or text that
// is not JSON, gives empty. A trailing CRLF after the object is accepted.
const JsonCase kJsonCases[] = {
    {"access_token", R"({"access_token":"a b","expires_in":3599})", "a b"},
    {"expires_in", R"({"expires_in":3599,"ext_expires_in":7199})", "3599"},
    {"expires_in", R"({"ext_expires_in":7199})", ""},
    {"mail", R"({"mail":null})", ""},
    {"mail", R"({"note":"mail","mail":"x@y.test"})", "x@y.test"},
    {"mail", "{\"mail\":\"x@y.test\"}\r\n", "x@y.test"},
    {"mail", "not json", ""},
    {"email", R"({"user":{"email":"nested@y.test"}})", ""},
};

// Each expectation prints the JSON it failed on.
TEST(OAuthJsonTest, ReadsTopLevelMembers)
{
    for (const JsonCase &c : kJsonCases)
        EXPECT_EQ(TOAuth::GetJSONParamValue(c.name, c.json), c.value) << c.json;
}

} // namespace
