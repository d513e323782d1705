/*
 * Checks that THTTPSender holds against misbehaving peers from the hostile-peers fixture. A
 * redirect is reported with its target instead of being followed, and the token reaches only the
 * first peer. An endless body, whether it announces its size or comes chunked, ends in a
 * size-limit error while peak memory stays under 200 MiB. A trickling body ends at the request's
 * deadline. SetUp trusts the fixture's authorities and clears proxy settings before each test, and
 * TearDown empties the trusted list again.
 */
#include "tests/common/HostilePeer.h"

#include "transports/gmail/feed/HTTPSender.h"

#include <QElapsedTimer>

#include <string>

namespace {

class FeedPeerBoundsTest : public qvtest::HostilePeersFixture
{
protected:
    void SetUp() override
    {
        qvtest::HostilePeersFixture::SetUp();
        THTTPSender::SetTrustedCaCertificates(authorities());
        THTTPSender::SetProxySettings({});
    }
    void TearDown() override
    {
        THTTPSender::SetTrustedCaCertificates({});
        qvtest::HostilePeersFixture::TearDown();
    }

    THTTPSender sender(const QString &path = "/m8/feeds/contacts/x/full") const
    {
        // Every request built here carries the token "feed-token-1" and GData version "3.0", and
        // goes to the first peer.
        return THTTPSender("GET", "feed-token-1", m_first.url(path), "3.0");
    }
};

TEST_F(FeedPeerBoundsTest, ARedirectIsNotFollowedAndNamesItsTarget)
{
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        redirectToSecond(status, "/elsewhere");
        THTTPSender request = sender();
        EXPECT_FALSE(request.SendRequest());
        EXPECT_TRUE(request.FailureText().contains(m_second.urlByName("/elsewhere")))
            << request.FailureText().toStdString();
    }
    // Across all five statuses the second peer received nothing, and the first peer saw the token
    // in OAuth form.
    EXPECT_TRUE(m_second.requests().isEmpty());
    EXPECT_EQ(m_first.requests().first().value("headers").toObject().value("authorization").toString(),
              "OAuth feed-token-1");
}

TEST_F(FeedPeerBoundsTest, EndlessOrTricklingPagesEndInAnError)
{
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "2 GiB announced");
        m_first.configure({{"mode", "endless"}, {"chunked", chunked}});
        THTTPSender request = sender();
        bool sent = true;
        // The memory peak is recorded as a test property, so runs can be compared as well as
        // checked against the bound.
        const qint64 peak = qvtest::peakMemoryDuring([&] { sent = request.SendRequest(); });
        EXPECT_FALSE(sent);
        EXPECT_TRUE(request.FailureText().contains("exceeds the limit")) << request.FailureText().toStdString();
        RecordProperty(chunked ? "peak_bytes_chunked" : "peak_bytes_announced", std::to_string(peak));
        EXPECT_LT(peak, 200LL * 1024 * 1024);
    }

    m_first.configure({{"mode", "trickle"}});
    THTTPSender request = sender();
    // The 10000 ms bound leaves slack over the 2500 ms deadline, but still fails a sender that
    // waits for the trickle to end.
    request.Limits.DeadlineMs = 2500;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(request.SendRequest());
    EXPECT_TRUE(request.FailureText().contains("did not end in time")) << request.FailureText().toStdString();
    EXPECT_LT(timer.elapsed(), 10000);
}

} // namespace
