/*
 * Checks how TEWSConnection copes with peers that misbehave: replies that redirect, that never end
 * or trickle slowly, and Basic challenges sent over plain HTTP. Each test sets up a peer from the
 * HostilePeersFixture base (m_first, m_second, or a plain peer it starts itself) and builds a
 * connection through connect. It runs a connection check through CheckFailure, then checks both
 * the error text and the requests each peer logged. Peers keep their logs across reconfiguration,
 * so a case that reuses a peer counts only the requests logged after its own start.
 */
#include "tests/common/HostilePeer.h"
#include "tests/transports/ews/EwsPeerFixture.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "transports/ews/EWSConnection.h"
#include "transports/ews/EWSHttpError.h"
#include "transports/ews/EWSXml.h"

#include <QElapsedTimer>

#include <QJsonArray>
#include <string>

namespace {

// The service path used on every peer URL, so the redirect target named in an error can be matched
// as a plain string.
constexpr const char *kPath = "/EWS/Exchange.asmx";

class EWSPeerBoundsTest : public qvtest::HostilePeersFixture
{
protected:
    // The login is fixed and the fixture's test CA is the trusted CA. The refresher always reports
    // a connected result with the same bearer token and an expiry of 3600, so OAuth cases never
    // leave the test and the exact Authorization header the first peer receives can be compared.
    std::unique_ptr<TEWSConnection> connect(const QString &url, bool oauth) const
    {
        auto connection =
            std::make_unique<TEWSConnection>(oauth, "fax@example.org", "s3cret-pw", url, "rt", "", "", "", "");
        connection->SetCaFile(caFile());
        connection->SetTokenRefresher([](const QString &) {
            TEWSConnection::TRefreshResult result;
            result.Connected = true;
            result.AccessToken = "bearer-token-1";
            result.ExpiresIn = 3600;
            return result;
        });
        return connection;
    }
};

// Runs each of five redirect statuses in both auth modes, which is ten cases. Each check must fail
// with the second peer's URL in its message while the second peer logs nothing, so the connection
// reports redirects rather than following them.
TEST_F(EWSPeerBoundsTest, ARedirectIsAnErrorNamingItsTargetAndTheTargetSeesNothing)
{
    for (const int status : {301, 302, 303, 307, 308}) {
        for (const bool oauth : {true, false}) {
            SCOPED_TRACE(QString("%1 oauth=%2").arg(status).arg(oauth).toStdString());
            redirectToSecond(status, kPath);
            const auto connection = connect(m_first.url(kPath), oauth);
            const QString failure = CheckFailure(*connection);
            EXPECT_TRUE(failure.contains(m_second.urlByName(kPath))) << failure.toStdString();
            EXPECT_TRUE(m_second.requests().isEmpty());
        }
    }
    // The first peer did get the bearer token: it was addressed.
    EXPECT_EQ(m_first.requests().first().value("headers").toObject().value("authorization").toString(),
              "Bearer bearer-token-1");
}

// The peer streams a reply without end, either chunked or under a huge announced length. The check
// must stop with "exceeds the limit" before TEWSConnection::DeadlineMs, and peak memory must stay
// under 200 MiB. That shows the reply is cut at a size bound instead of being read whole.
TEST_F(EWSPeerBoundsTest, EndlessRepliesEndInAnErrorWithMemoryBounded)
{
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "2 GiB announced");
        m_first.configure({{"mode", "endless"}, {"chunked", chunked}});
        const auto connection = connect(m_first.url(kPath), false);
        QElapsedTimer timer;
        timer.start();
        QString failure;
        // The check runs inside the measured lambda, and its result is captured by reference so it
        // can be inspected after the peak is known.
        const qint64 peak = qvtest::peakMemoryDuring([&] { failure = CheckFailure(*connection); });
        EXPECT_TRUE(failure.contains("exceeds the limit")) << failure.toStdString();
        EXPECT_LT(timer.elapsed(), TEWSConnection::DeadlineMs);
        // Puts the measured peak into the test report for each mode, so the margin below the 200
        // MiB bound shows up even on a passing run.
        RecordProperty(chunked ? "peak_bytes_chunked" : "peak_bytes_announced", std::to_string(peak));
        EXPECT_LT(peak, 200LL * 1024 * 1024);
    }
}

TEST_F(EWSPeerBoundsTest, ATricklingReplyEndsAtTheDeadline)
{
    m_first.configure({{"mode", "trickle"}});
    const auto connection = connect(m_first.url(kPath), false);
    // Keeps the defaults for the size limit and the transfer timeout and lowers only the third
    // limit to 2500 ms. The trickling reply has to be ended by that limit: "did not end in time"
    // well inside 10 s.
    connection->SetLimits({TEWSConnection::MaxReplyBytes, TEWSConnection::TransferTimeoutMs, 2500});
    QElapsedTimer timer;
    timer.start();
    const QString failure = CheckFailure(*connection);
    EXPECT_TRUE(failure.contains("did not end in time")) << failure.toStdString();
    EXPECT_LT(timer.elapsed(), 10000);
}

// Over plain HTTP, a peer that offers only Basic gets an error carrying the BasicOverPlainHttpText
// language text, and none of its requests carries an Authorization header. Once NTLM is offered as
// well, the client answers the NTLM challenge, and the check ends at the peer's 403.
TEST_F(EWSPeerBoundsTest, BasicIsNeverAnsweredOverPlainHttpButNtlmGoesOn)
{
    qvtest::HostilePeer plain;
    ASSERT_TRUE(plain.start(m_sandbox->path("plain"), m_sandbox->path("certs"), true));
    plain.configure({{"mode", "challenge"}, {"schemes", QJsonArray{"Basic realm=\"EWS\""}}});
    const auto connection = connect(plain.url(kPath), false);
    const QString failure = CheckFailure(*connection);
    EXPECT_TRUE(failure.contains(GetLanguageText(TEWSConnection::BasicOverPlainHttpText))) << failure.toStdString();
    for (const QJsonObject &request : plain.requests())
        EXPECT_FALSE(request.value("headers").toObject().contains("authorization"));

    // NTLM proves the password without sending it: the client answers that challenge.
    plain.configure({{"mode", "challenge"}, {"schemes", QJsonArray{"Basic realm=\"EWS\"", "NTLM"}}});
    // The requests from the Basic-only half stay in the log, so only those logged after this count
    // are checked.
    const qsizetype before = plain.requests().size();
    // The connection is a temporary that lives only for this one check.
    const QString refused = CheckFailure(*connect(plain.url(kPath), false));
    EXPECT_TRUE(refused.contains("403")) << refused.toStdString();
    const QList<QJsonObject> requests = plain.requests().mid(before);
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_TRUE(requests.last().value("headers").toObject().value("authorization").toString().startsWith("NTLM "));
}

// Covers a server that offers NTLM first and then changes to Basic, with no realm, an empty realm,
// or lower case with a charset. None of the requests logged for a case may carry Basic
// credentials.
TEST_F(EWSPeerBoundsTest, BasicIsRefusedOverPlainHttpByItsNameWhateverCameBefore)
{
    qvtest::HostilePeer plain;
    ASSERT_TRUE(plain.start(m_sandbox->path("plain"), m_sandbox->path("certs"), true));
    // A server that first offers NTLM and then switches to Basic, with or without a realm.
    const struct
    {
        const char *name;
        QJsonArray sequence;
    } cases[] = {
        {"NTLM twice, then Basic without realm", {QJsonArray{"NTLM"}, QJsonArray{"NTLM"}, QJsonArray{"Basic"}}},
        {"NTLM, then Basic with an empty realm", {QJsonArray{"NTLM"}, QJsonArray{"Basic realm=\"\""}}},
        {"NTLM, then basic in lower case with a charset", {QJsonArray{"NTLM"}, QJsonArray{"basic charset=UTF-8"}}},
        {"Basic without realm at once", {QJsonArray{"Basic"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        plain.configure({{"mode", "challenges"}, {"sequence", c.sequence}});
        const qsizetype before = plain.requests().size();
        // The failure text is ignored here; only what actually reached the peer matters.
        CheckFailure(*connect(plain.url(kPath), false));
        const QList<QJsonObject> requests = plain.requests().mid(before);
        ASSERT_FALSE(requests.isEmpty());
        for (const QJsonObject &request : requests) {
            const QString authorization = request.value("headers").toObject().value("authorization").toString();
            // The prefix is matched without regard to case, so both "Basic ..." and "basic ..."
            // headers count as a breach.
            EXPECT_FALSE(authorization.startsWith("basic", Qt::CaseInsensitive)) << authorization.toStdString();
        }
    }
}

} // namespace
