#include "tests/client/e2e/AccountPeers.h"
#include "tests/client/e2e/QuitFixture.h"
#include "transports/oauth/OAuthRegistration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QThread>

#include <tuple>

// The real program quit while its start signs in: the token service of a Gmail or Exchange Online
// account answers only after two minutes. The program ends at once, by itself, with exit code 0.

using namespace quittest;
using accountpeers::Kind;

namespace {

// Longer than any quit may take, far shorter than the token service's answer.
constexpr int kQuitDeadlineMs = 5000;
constexpr int kRunsPerRoute = 20;

std::string caseName(const ::testing::TestParamInfo<std::tuple<Kind, Route>> &info)
{
    const Route route = std::get<1>(info.param);
    const char *routes[] = {"Pipe", "WindowMessage", "Signal", "Tray"};
    return std::string(accountpeers::kindName(std::get<0>(info.param))) + routes[int(route)];
}

} // namespace

class QuitDuringTheTokenRefreshTest : public QuitFixtureOver<AccountPeerFixture>,
                                      public ::testing::WithParamInterface<std::tuple<Kind, Route>>
{
protected:
    void SetUp() override
    {
        QuitFixtureOver::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        const Kind kind = std::get<0>(GetParam());
        prepare(kind);
        ASSERT_FALSE(HasFatalFailure());
        // Both providers' token paths answer after two minutes.
        const QJsonObject slow{
            {"status", 200}, {"body", R"({"access_token":"at-1","expires_in":3600})"}, {"delay", 120}};
        ASSERT_TRUE(qvtest::writeFile(
            m_tokenFolder + "/replies.json",
            QJsonDocument(QJsonObject{{"/o/oauth2/token", slow}, {"/common/oauth2/v2.0/token", slow}}).toJson()));
        if (kind == Kind::Exchange) {
            // Exchange Online: the web service takes the bearer token the refresh brings.
            const QJsonObject config{{"contacts", 5},
                                     {"auth", QJsonObject{{"kind", "bearer"}, {"tokens", QJsonArray{"at-1"}}}}};
            ASSERT_TRUE(qvtest::writeFile(m_sandbox->path("ews/config.json"), QJsonDocument(config).toJson()));
            SetExchangeIsOffice365(true);
            SetExchangePassword("");
            SetExchangeRefreshToken("rt-0");
            writePeers(
                {{"caFile", certFolder() + "/ca.pem"},
                 {"microsoft", QJsonObject{{"tokenBase", GetOAuthRegistration(TOAuthKind::Google).AuthorityBase}}}});
        }
    }
};

TEST_P(QuitDuringTheTokenRefreshTest, TheProgramEndsAtOnce)
{
    const Route route = std::get<1>(GetParam());
    for (int run = 1; run <= kRunsPerRoute; ++run) {
        const std::string what = std::string(routeName(route)) + ", run " + std::to_string(run);
        SCOPED_TRACE(what);
        const qsizetype asked = tokenRequests().size();
        start(false);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(QTest::qWaitFor([&] { return tokenRequests().size() > asked; }, 30000)) << errors().toStdString();
        // Any moment of the refresh; the pipe answers meanwhile.
        QThread::msleep(QRandomGenerator::global()->bounded(3000));
        QByteArray reply;
        EXPECT_TRUE(TLocalFrameClient::Request(ClientPipeSocketPath(), BuildPipeRequest("CheckStatus"), 1000, reply))
            << "CheckStatus got no answer within 1 s";
        quit(route);
        expectEnded(what.c_str(), kQuitDeadlineMs);
        ASSERT_FALSE(HasFatalFailure());
    }
}

INSTANTIATE_TEST_SUITE_P(Accounts, QuitDuringTheTokenRefreshTest,
                         ::testing::Combine(::testing::Values(Kind::Gmail, Kind::Exchange),
                                            ::testing::Values(Route::Pipe, Route::WindowMessage, Route::Signal,
                                                              Route::Tray)),
                         caseName);
