/*
 * Drives a Google OAuth client straight at hostile HTTPS peers to check the limits it keeps. A
 * redirected token or user-information request ends in an error without reaching the second host.
 * An endless or trickling reply ends in an error within memory and time bounds. SetUp hands the
 * peers' authorities to TOAuth and aims both bases at the first peer; TearDown clears that set
 * before the peers go.
 */
#include "tests/common/HostilePeer.h"

#include "transports/oauth/OAuthGoogle.h"

#include <QElapsedTimer>

#include <string>

namespace {

class OAuthPeerBoundsTest : public qvtest::HostilePeersFixture
{
protected:
    void SetUp() override
    {
        qvtest::HostilePeersFixture::SetUp();
        TOAuth::SetTrustedCaCertificates(authorities());
        m_oauth.ClientID = "gid.apps";
        m_oauth.SetClientSecret("client-secret-1");
        m_oauth.Refresh_token = "refresh-token-1";
        m_oauth.AuthorityBase = m_first.url();
        m_oauth.ApiBase = m_first.url();
    }
    void TearDown() override
    {
        TOAuth::SetTrustedCaCertificates({});
        qvtest::HostilePeersFixture::TearDown();
    }

    // The message a token refresh throws; empty when it throws none.
    QString refreshFailure()
    {
        try {
            // Only EOAuthError is caught; anything else thrown fails the test.
            m_oauth.RefreshToken();
        } catch (const EOAuthError &e) {
            return e.Message();
        }
        return {};
    }

    TOAuthGoogle m_oauth;
};

TEST_F(OAuthPeerBoundsTest, ARedirectedTokenRequestIsAnErrorAndTheTargetSeesNoSecret)
{
    for (const int status : {302, 307, 308}) {
        SCOPED_TRACE(status);
        // Has the first peer answer the token path with this status, pointing at the same path on
        // the second peer.
        redirectToSecond(status, "/o/oauth2/token");
        const QString failure = refreshFailure();
        // The error names the redirect target rather than following it.
        EXPECT_TRUE(failure.contains(m_second.urlByName("/o/oauth2/token"))) << failure.toStdString();
    }
    // The user-information request carries the access token: it stays with its host as well.
    m_oauth.Access_token = "access-token-1";
    redirectToSecond(302, "/oauth2/v1/userinfo");
    EXPECT_THROW(m_oauth.GetLoginedUserEmail(), EOAuthError);
    // Checked after all four redirects: the second peer received none of them, though the first
    // did get the refresh token.
    EXPECT_TRUE(m_second.requests().isEmpty());
    EXPECT_TRUE(m_first.requests().first().value("body").toString().contains("refresh-token-1"));
}

TEST_F(OAuthPeerBoundsTest, EndlessOrTricklingRepliesEndInAnError)
{
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "2 GiB announced");
        m_first.configure({{"mode", "endless"}, {"chunked", chunked}});
        QString failure;
        // Peak memory is measured across the whole refresh.
        const qint64 peak = qvtest::peakMemoryDuring([&] { failure = refreshFailure(); });
        EXPECT_TRUE(failure.contains("exceeds the limit")) << failure.toStdString();
        RecordProperty(chunked ? "peak_bytes_chunked" : "peak_bytes_announced", std::to_string(peak));
        // Must stay under 200 MiB, whether the peer announces a 2 GiB body or streams chunks
        // without end.
        EXPECT_LT(peak, 200LL * 1024 * 1024);
    }

    m_first.configure({{"mode", "trickle"}});
    // A 2.5 s deadline. The 10 s wall-clock bound shows that slow bytes cannot keep the call alive
    // past it.
    m_oauth.Limits.DeadlineMs = 2500;
    QElapsedTimer timer;
    timer.start();
    const QString failure = refreshFailure();
    EXPECT_TRUE(failure.contains("did not end in time")) << failure.toStdString();
    EXPECT_LT(timer.elapsed(), 10000);
}

} // namespace
