/*
 * Tests TEWSConnection against the local peer of EwsPeerFixture over HTTPS trusted through the
 * test CA, and against a second peer over plain HTTP. Covered are Basic, NTLM and Bearer sign-ins,
 * the SOAP headers and body, learning the server version, error texts for HTTP statuses,
 * certificate checks, the token refresh schedule under an injected clock and refresher, sharing
 * one refresh between threads, and a slow refresh that keeps the event loop serving and can be
 * cancelled. requests() lists what the peer accepted, and refused() what it turned away.
 */
#include "tests/transports/ews/EwsPeerFixture.h"

#include "commons_clients/system/EventServingWait.h"
#include "transports/ews/EWSConnection.h"
#include "transports/ews/EWSHttpError.h"
#include "transports/ews/EWSXml.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

namespace {

class EWSConnectionTest : public EwsPeerFixture
{
protected:
    // Builds a connection that trusts the test CA; nothing is sent until a call needs the server.
    std::unique_ptr<TEWSConnection> connect(bool oauth, const QString &login, const QString &password,
                                            const QString &refreshToken = {}) const
    {
        auto connection = std::make_unique<TEWSConnection>(oauth, login, password, url(), refreshToken, "", "", "", "");
        connection->SetCaFile(caFile());
        return connection;
    }

    // The password holds a colon and a non-ASCII letter; Basic joins user and password with a
    // colon, so both must survive the encoding.
    static QJsonObject basic() { return {{"kind", "basic"}, {"user", "fax@example.org"}, {"password", "p@ss:wörd"}}; }

    // The failure text of a connection check, empty when the check passes.
    static QString httpFailure(TEWSConnection &connection) { return CheckFailure(connection); }
};

TEST_F(EWSConnectionTest, BasicLoginPostsSoap11AndLearnsTheVersion)
{
    // A major version of 15 must be read as sv2013Plus; the NTLM tests use 14, which must be read
    // as sv2010Minus.
    configure({{"auth", basic()}, {"major", 15}});
    const auto connection = connect(false, "fax@example.org", QString::fromUtf8("p@ss:wörd"));
    QString message;
    ASSERT_TRUE(connection->CheckConnection(message)) << message.toStdString();
    EXPECT_EQ(connection->ServerVersion(), sv2013Plus);

    // Checking the connection and learning the version take one GetFolder between them.
    ASSERT_EQ(requests().size(), 1);
    const QJsonObject request = requests().first();
    const QJsonObject headers = request.value("headers").toObject();
    EXPECT_EQ(request.value("operation").toString(), "GetFolder");
    EXPECT_EQ(request.value("path").toString(), "/EWS/Exchange.asmx");
    EXPECT_EQ(headers.value("content-type").toString(), "text/xml; charset=utf-8");
    EXPECT_EQ(headers.value("soapaction").toString(),
              "\"http://schemas.microsoft.com/exchange/services/2006/messages\"");
    EXPECT_TRUE(headers.value("authorization").toString().startsWith("Basic "));
    // The whole body must equal the envelope EWSXml builds around the GetFolder for the inbox.
    EXPECT_EQ(request.value("body").toString(),
              QString::fromUtf8(
                  EWSXml::Envelope(R"(<GetFolder xmlns="http://schemas.microsoft.com/exchange/services/2006/messages">)"
                                   R"(<FolderShape><t:BaseShape>IdOnly</t:BaseShape></FolderShape><FolderIds>)"
                                   R"(<t:DistinguishedFolderId Id="inbox"/></FolderIds></GetFolder>)")));
}

TEST_F(EWSConnectionTest, RefusedLoginIsAnErrorNamingStatusAndUrlAfterOneAnswer)
{
    configure({{"auth", basic()}});
    const auto connection = connect(false, "fax@example.org", "wrong");
    const QString failure = httpFailure(*connection);
    EXPECT_TRUE(failure.contains("401")) << failure.toStdString();
    EXPECT_TRUE(failure.contains(url())) << failure.toStdString();
    EXPECT_TRUE(requests().isEmpty());
    // One try without and one with the credentials; a refused password is not offered again.
    EXPECT_EQ(refused().size(), 2);
}

TEST_F(EWSConnectionTest, NtlmLoginOverPlainHttpProvesThePasswordWithoutSendingIt)
{
    // A second peer serves plain HTTP from its own folder, and its config must be written before
    // the connection is made.
    qvtest::PeerProcess plain;
    const QString folder = m_sandbox->path("plain");
    QDir().mkpath(folder);
    ASSERT_TRUE(plain.startPython("ews_peer.py", {folder, "--plain", "--cert", m_certFolder + "/server.pem", "--key",
                                                  m_certFolder + "/server.key"}));
    ASSERT_TRUE(qvtest::writeFile(folder + "/config.json",
                                  QJsonDocument(QJsonObject{{"auth", QJsonObject{{"kind", "ntlm"},
                                                                                 {"user", "faxuser"},
                                                                                 {"domain", "CORP"},
                                                                                 {"password", "S3cret!"}}},
                                                            {"major", 14}})
                                      .toJson()));
    const QString plainUrl = QStringLiteral("http://127.0.0.1:%1/EWS/Exchange.asmx").arg(plain.port());
    // No CA file is set, since plain HTTP needs none.
    TEWSConnection connection(false, "CORP\\faxuser", "S3cret!", plainUrl, "", "", "", "", "");
    const QString failure = httpFailure(connection);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(connection.ServerVersion(), sv2010Minus);

    // A password that differs only in case must be refused.
    TEWSConnection wrong(false, "CORP\\faxuser", "s3cret!", plainUrl, "", "", "", "", "");
    EXPECT_TRUE(httpFailure(wrong).contains("401"));
}

TEST_F(EWSConnectionTest, NtlmLoginProvesThePassword)
{
    configure(
        {{"auth", QJsonObject{{"kind", "ntlm"}, {"user", "faxuser"}, {"domain", "CORP"}, {"password", "S3cret!"}}},
         {"major", 14}});
    const auto connection = connect(false, "CORP\\faxuser", "S3cret!");
    QString message;
    ASSERT_TRUE(connection->CheckConnection(message)) << message.toStdString();
    EXPECT_EQ(connection->ServerVersion(), sv2010Minus);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_TRUE(requests().first().value("headers").toObject().value("authorization").toString().startsWith("NTLM "));

    const auto wrong = connect(false, "CORP\\faxuser", "s3cret!");
    EXPECT_TRUE(httpFailure(*wrong).contains("401"));
    // The wrong password adds no accepted request.
    EXPECT_EQ(requests().size(), 1);
}

// An envelope that must go once (it sends a mail) goes after a request that signs the connection
// in, so that no challenge makes Qt send it a second time, whatever the sign-in.
TEST_F(EWSConnectionTest, AnEnvelopeThatMustGoOnceGoesOnceWhateverSignsTheConnectionIn)
{
    const QJsonObject ntlm{{"kind", "ntlm"}, {"user", "faxuser"}, {"domain", "CORP"}, {"password", "S3cret!"}};
    const struct
    {
        const char *name;
        QJsonObject auth;
        bool plainHttp;
        const char *login;
        const char *password;
    } cases[] = {
        {"Basic over https", basic(), false, "fax@example.org", "p@ss:w\xc3\xb6rd"},
        {"NTLM over https", ntlm, false, "CORP\\faxuser", "S3cret!"},
        {"NTLM over plain HTTP", ntlm, true, "CORP\\faxuser", "S3cret!"},
    };
    // A SendOnly CreateItem is the kind of envelope that must not be sent twice.
    const QByteArray envelope =
        EWSXml::Envelope(EWSXml::Operation("CreateItem", R"(MessageDisposition="SendOnly")", "<Items/>"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder named after plainHttp, "once-0" or "once-1".
        const QString folder = m_sandbox->path(QStringLiteral("once-%1").arg(c.plainHttp));
        QDir().mkpath(folder);
        qvtest::PeerProcess plain;
        QString address = url();
        if (c.plainHttp) {
            ASSERT_TRUE(plain.startPython("ews_peer.py", {folder, "--plain", "--cert", m_certFolder + "/server.pem",
                                                          "--key", m_certFolder + "/server.key"}));
            address = QStringLiteral("http://127.0.0.1:%1/EWS/Exchange.asmx").arg(plain.port());
            ASSERT_TRUE(
                qvtest::writeFile(folder + "/config.json", QJsonDocument(QJsonObject{{"auth", c.auth}}).toJson()));
        } else {
            // Emptying the log makes each HTTPS case count only its own requests.
            qvtest::writeFile(workPath("requests.jsonl"), {});
            configure({{"auth", c.auth}});
        }
        TEWSConnection connection(false, c.login, QString::fromUtf8(c.password), address, "", "", "", "", "");
        connection.SetCaFile(caFile());
        QString reply;
        // An HTTP error is reported as a failure of this case instead of escaping the loop.
        try {
            reply = connection.GetData(envelope, TEWSConnection::TDelivery::Once);
        } catch (const EEWSHttpError &failure) {
            ADD_FAILURE() << failure.what();
        }
        QString error;
        EXPECT_FALSE(TEWSConnection::IsError(reply, error)) << reply.toStdString();
        QStringList made;
        for (const QJsonObject &request : c.plainHttp ? readLines(folder + "/requests.jsonl") : requests())
            made << request.value("operation").toString();
        // Exactly one sign-in GetFolder, then the CreateItem once.
        EXPECT_EQ(made, (QStringList{"GetFolder", "CreateItem"}));
    }
}

TEST_F(EWSConnectionTest, StatusesOtherThanSoapFaultsAreErrors)
{
    const struct
    {
        QJsonObject reply;
        const char *failure; // empty: the reply comes back as text
    } cases[] = {
        {{{"status", 500}, {"file", "Fault.xml"}}, ""},
        {{{"status", 404}, {"body", "Not Found"}}, "(404) "},
        {{{"status", 503}, {"body", "busy"}}, "(503) "},
        {{{"status", 302}, {"body", ""}}, "(302) "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failure);
        configure({{"replies", QJsonObject{{"GetFolder", c.reply}}}});
        const auto connection = connect(false, "u", "p");
        // An empty failure text marks the 500 case, whose SOAP fault comes back as text and still
        // fails CheckConnection.
        if (*c.failure == '\0') {
            const QString reply = connection->GetData(EWSXml::Envelope("<GetFolder/>"));
            QString message;
            EXPECT_TRUE(TEWSConnection::IsError(reply, message));
            EXPECT_TRUE(reply.contains("ErrorInvalidRequest"));
            EXPECT_FALSE(connection->CheckConnection(message));
        } else {
            const QString failure = httpFailure(*connection);
            EXPECT_TRUE(failure.contains(c.failure)) << failure.toStdString();
            // Each other status gives its code in parentheses, and the text ends with the URL.
            EXPECT_TRUE(failure.endsWith(url())) << failure.toStdString();
        }
    }
}

TEST_F(EWSConnectionTest, ServerCertificatesAreVerified)
{
    configure({});
    // The test CA is unknown to the system store: nothing may reach the server.
    TEWSConnection system(false, "u", "secret", url(), "", "", "", "", "");
    EXPECT_FALSE(httpFailure(system).isEmpty());

    TEWSConnection missing(false, "u", "secret", url(), "", "", "", "", "");
    missing.SetCaFile(m_sandbox->path("no-such-ca.pem"));
    // A CA file that does not exist is named in the failure.
    EXPECT_TRUE(httpFailure(missing).contains("no-such-ca.pem"));

    // Neither accepted nor refused: every connection fails before any HTTP exchange.
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_TRUE(refused().isEmpty());
}

TEST_F(EWSConnectionTest, VersionStaysUndefinedWithoutVersionInfo)
{
    // A reply with no version info in it.
    configure({{"replies",
                QJsonObject{{"GetFolder", QJsonObject{{"status", 200},
                                                      {"body", "<s:Envelope xmlns:s=\"s\"><s:Body><m:R xmlns:m=\"m\">"
                                                               "<m:ResponseCode>NoError</m:ResponseCode></m:R>"
                                                               "</s:Body></s:Envelope>"}}}}}});
    const auto connection = connect(false, "u", "p");
    // An undefined version is not kept, so each of these two calls sends its own GetFolder.
    EXPECT_EQ(connection->ServerVersion(), svUndefined);
    EXPECT_EQ(connection->ServerVersion(), svUndefined);
    // Each look at an unknown version asks the server again.
    EXPECT_EQ(operations(), QStringList({"GetFolder", "GetFolder"}));
}

TEST_F(EWSConnectionTest, BearerTokenIsRefreshedOnScheduleWithTheRotatedRefreshToken)
{
    configure({{"auth", QJsonObject{{"kind", "bearer"}, {"tokens", QJsonArray{"at-1", "at-2"}}}}});
    const auto connection = connect(true, "fax@example.org", "", "rt-0");
    qint64 now = 5000;
    // The clock is in milliseconds and starts at 5000.
    connection->SetClock([&] { return now; });
    QStringList givenRefreshTokens;
    // Each refresh records the refresh token it was given and answers at-n with a 3599 s lifetime
    // and a rotated rt-n, which the next refresh must use.
    connection->SetTokenRefresher([&](const QString &refreshToken) {
        givenRefreshTokens << refreshToken;
        const QString n = QString::number(givenRefreshTokens.size());
        return TEWSConnection::TRefreshResult{true, "at-" + n, 3599, "rt-" + n, {}};
    });

    const struct
    {
        qint64 advanceMs;
        int refreshes;
    } steps[] = {
        {0, 1},                 // the first check always refreshes
        {3588000, 1}, {499, 1}, // 3588.499 s rounds to 3588: ten seconds before the end not reached
        {1, 2},                 // 3588.5 s rounds to 3589 = 3599 - 10
        {1000, 2},
    };
    // Each step runs one check, so five steps send five requests.
    for (const auto &step : steps) {
        now += step.advanceMs;
        QString message;
        ASSERT_TRUE(connection->CheckConnection(message)) << message.toStdString();
        EXPECT_EQ(givenRefreshTokens.size(), step.refreshes) << now;
    }
    // The second refresh must use rt-1, the token rotated in by the first.
    EXPECT_EQ(givenRefreshTokens, QStringList({"rt-0", "rt-1"}));
    EXPECT_EQ(connection->AccessToken(), "at-2");
    const QList<QJsonObject> sent = requests();
    ASSERT_EQ(sent.size(), 5);
    // The first request carries the first access token and the last request carries the refreshed
    // one.
    EXPECT_EQ(sent.first().value("headers").toObject().value("authorization").toString(), "Bearer at-1");
    EXPECT_EQ(sent.last().value("headers").toObject().value("authorization").toString(), "Bearer at-2");
}

TEST_F(EWSConnectionTest, FailedRefreshEndsTheCheckBeforeAnyRequest)
{
    configure({{"auth", QJsonObject{{"kind", "bearer"}, {"tokens", QJsonArray{"at-1"}}}}});
    const auto connection = connect(true, "fax@example.org", "", "rt-0");
    connection->SetTokenRefresher([](const QString &) {
        TEWSConnection::TRefreshResult refused;
        refused.Error.SetErrorMessage("invalid_grant");
        return refused;
    });
    QString message;
    EXPECT_FALSE(connection->CheckConnection(message));
    // The message starts with TEXSession.RefreshAccessToken() and ends with the refresher's error
    // text.
    EXPECT_EQ(message, "TEXSession.RefreshAccessToken()invalid_grant");
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_TRUE(refused().isEmpty());
}

TEST_F(EWSConnectionTest, ChecksOnTwoThreadsShareOneRefresh)
{
    configure({{"auth", QJsonObject{{"kind", "bearer"}, {"tokens", QJsonArray{"at-1"}}}}});
    const auto connection = connect(true, "fax@example.org", "", "rt-0");
    std::atomic<int> refreshes{0};
    // The 300 ms sleep keeps the first refresh running while the other thread checks, so both
    // checks overlap.
    connection->SetTokenRefresher([&](const QString &) {
        ++refreshes;
        QThread::msleep(300);
        return TEWSConnection::TRefreshResult{true, "at-1", 3600, {}, {}};
    });
    std::atomic<int> passed{0};
    auto check = [&] {
        QString message;
        if (connection->CheckConnection(message))
            ++passed;
    };
    std::unique_ptr<QThread> first(QThread::create(check));
    std::unique_ptr<QThread> second(QThread::create(check));
    first->start();
    second->start();
    // Each thread gets at most 60 s.
    ASSERT_TRUE(first->wait(60000));
    ASSERT_TRUE(second->wait(60000));
    // One refresh serves both checks, and both pass.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(passed, 2);
    EXPECT_TRUE(refused().isEmpty());
}

// A slow token endpoint: the refresh runs beside the program, which keeps answering (a pipe
// client's CheckStatus is served), and a quit ends the wait at once.
TEST_F(EWSConnectionTest, ASlowTokenRefreshLeavesTheProgramAnswering)
{
    configure({{"auth", QJsonObject{{"kind", "bearer"}, {"tokens", QJsonArray{"at-1"}}}}});
    // The same setup runs twice, once letting the refresh finish and once quitting during it.
    for (const bool quitMeanwhile : {false, true}) {
        SCOPED_TRACE(quitMeanwhile ? "quit during the refresh" : "refresh to its end");
        const auto connection = connect(true, "fax@example.org", "", "rt-0");
        connection->SetTokenRefresher([](const QString &) {
            QThread::msleep(3000);
            return TEWSConnection::TRefreshResult{true, "at-1", 3600, {}, {}};
        });
        bool checking = true;
        int answeredMeanwhile = 0;
        QTimer status;
        // The timer ticks only while the event loop keeps turning during the check; in the quit
        // round, the third tick cancels every wait.
        QObject::connect(&status, &QTimer::timeout, [&] {
            if (checking && ++answeredMeanwhile == 3 && quitMeanwhile)
                EventServingWait::CancelAll();
        });
        status.start(50);
        const qsizetype sent = requests().size();
        QString message;
        // The check passes only when no quit came.
        EXPECT_EQ(connection->CheckConnection(message), !quitMeanwhile) << message.toStdString();
        checking = false;
        EXPECT_GE(answeredMeanwhile, 3);
        // Cut off by the quit, the check asks the server nothing.
        EXPECT_EQ(requests().size() - sent, quitMeanwhile ? 0 : 1);
        // Waiting for the global pool lets nothing left from this round overlap the next.
        QThreadPool::globalInstance()->waitForDone();
        // Resume undoes CancelAll so that later waits work again.
        EventServingWait::Resume();
    }
}

} // namespace
