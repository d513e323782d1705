#include "client/gui/tray/TestPeers.h"
#include "tests/client/common/FakeFaxServer.h"
#include "tests/client/e2e/QuitFixture.h"
#include "transports/oauth/OAuthRegistration.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

// The real program, quit by each route while something loads from a peer that answers slowly or
// never ends: the Exchange picker, an endless contacts feed, a cover sheet whose print never comes
// back, a GroupWise book whose read heeds no stop. The pipe answers meanwhile, and the program
// ends at once, by itself, with exit code 0 and without a sanitizer's report.

using namespace quittest;

namespace {

QList<QJsonObject> jsonLines(const QString &path)
{
    QList<QJsonObject> lines;
    for (const QByteArray &line : qvtest::readFile(path).split('\n'))
        if (!line.trimmed().isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    return lines;
}

} // namespace

class QuitDuringLoadTest : public QuitFixture
{
protected:
    void TearDown() override
    {
        // What the never-ending office program left.
        for (const QByteArray &pid : qvtest::readFile(m_sandbox->path("soffice.pids")).split('\n'))
            if (pid.trimmed().toInt() > 0)
                ::kill(pid_t(pid.trimmed().toInt()), SIGKILL);
        QuitFixture::TearDown();
    }

    // The pipe answers CheckStatus within its 1 s, a few times in a row.
    void expectStatusAnswered()
    {
        for (int i = 0; i < 3; ++i) {
            QByteArray reply;
            EXPECT_TRUE(
                TLocalFrameClient::Request(ClientPipeSocketPath(), BuildPipeRequest("CheckStatus"), 1000, reply))
                << "CheckStatus got no answer within 1 s";
            QThread::msleep(200);
        }
    }

    void writePeers(const QJsonObject &peers)
    {
        ASSERT_TRUE(qvtest::writeFile(m_sandbox->path("peers.json"), QJsonDocument(peers).toJson()));
        m_sandbox->setEnv(TestPeers::kEnvironmentName, m_sandbox->path("peers.json"));
    }

    // A quit by each route while `during` holds: the pipe answers before it, and the program ends.
    void quitEachWay(const QList<Route> &routes, const std::function<void()> &prepare,
                     const std::function<void()> &during, const std::function<void()> &after = {})
    {
        for (const Route route : routes) {
            SCOPED_TRACE(routeName(route));
            if (prepare)
                prepare();
            start();
            ASSERT_FALSE(HasFatalFailure());
            during();
            ASSERT_FALSE(HasFatalFailure());
            expectStatusAnswered();
            quit(route);
            expectEnded(routeName(route));
            ASSERT_FALSE(HasFatalFailure());
            if (after)
                after();
            ASSERT_FALSE(HasFatalFailure());
            takeKeptFaxes();
        }
    }
};

// The Exchange picker asks for the book list (FindFolder) and the server holds its answer.
TEST_F(QuitDuringLoadTest, TheExchangePickerLoadsFromASlowServer)
{
    const QString folder = m_sandbox->path("ews");
    QDir().mkpath(folder);
    const QJsonObject auth{{"kind", "basic"}, {"user", "fax@example.org"}, {"password", "secret"}};
    qvtest::PeerProcess ews;
    ASSERT_TRUE(ews.startPython(
        "ews_peer.py", {folder, "--cert", certFolder() + "/server.pem", "--key", certFolder() + "/server.key"}))
        << ews.output().toStdString();
    SetAccountType(ExchangeConnection);
    SetExchangeLogin("fax@example.org");
    SetExchangePassword("secret");
    SetExchangeUrl(QString("https://127.0.0.1:%1/EWS/Exchange.asmx").arg(ews.port()));
    SetExchangeCaFile(certFolder() + "/ca.pem");
    SetListOfSelectedAddressBooksValue("erika.owner@example.org", "Contacts;Global Address List;");
    SetAddressbook("Contacts");
    const auto configure = [&](bool slow) {
        QJsonObject config{{"contacts", 5}, {"auth", auth}};
        if (slow)
            config["replies"] = QJsonObject{{"FindFolder", QJsonObject{{"file", "FindFolder.xml"}, {"delay", 600}}}};
        ASSERT_TRUE(qvtest::writeFile(folder + "/config.json", QJsonDocument(config).toJson()));
    };
    const auto findFolders = [&] {
        int n = 0;
        for (const QJsonObject &request : jsonLines(folder + "/requests.jsonl"))
            n += request.value("operation").toString() == "FindFolder";
        return n;
    };
    quitEachWay(
        {Route::Tray, Route::Signal, Route::Pipe}, [&] { configure(false); },
        [&] {
            openNewFax();
            ASSERT_FALSE(HasFatalFailure());
            configure(true);
            const int before = findFolders();
            ok(m_remote->click("FaxForm/btnAddressBooks"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return findFolders() > before; }, 30000)) << errors().toStdString();
        });
}
