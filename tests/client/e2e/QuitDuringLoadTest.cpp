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
#include <memory>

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

    // A fax server that hands out the installation's cover sheets.
    std::unique_ptr<FakeFaxServer> serveCoverSheets()
    {
        auto faxServer = std::make_unique<FakeFaxServer>(m_sandbox->path("fax-replies"));
        EXPECT_TRUE(faxServer->IsRunning());
        const QDir templates(qvtest::sourcePath("data/templates"));
        for (const QString &name : templates.entryList(QDir::Files))
            faxServer->SetReply(name == "FaxTemplates.xml" ? QString("GETTEMPLATEXML") : "GETTEMPLATE/" + name,
                                qvtest::readFile(templates.filePath(name)));
        SetIsIP(true);
        SetServerIP(faxServer->Host());
        SetServerPort(faxServer->Port());
        return faxServer;
    }

    // A new fax with a cover sheet asks for its preview.
    void askForThePreview()
    {
        openNewFax();
        ASSERT_FALSE(HasFatalFailure());
        if (!m_remote->get("FaxForm/btnPreview").value("enabled").toBool())
            ok(m_remote->key("FaxForm/cmbTemplate", "Down"));
        ok(m_remote->click("FaxForm/btnPreview"));
    }

    void writePeers(const QJsonObject &peers)
    {
        ASSERT_TRUE(qvtest::writeFile(m_sandbox->path("peers.json"), QJsonDocument(peers).toJson()));
        m_sandbox->setEnv(TestPeers::kEnvironmentName, m_sandbox->path("peers.json"));
    }

    // A quit by each route while `during` holds: the pipe answers before it, and the program ends.
    // `atQuit` runs right before the quit, `after` once the program has ended.
    void quitEachWay(const QList<Route> &routes, const std::function<void()> &prepare,
                     const std::function<void()> &during, const std::function<void()> &atQuit = {},
                     const std::function<void()> &after = {})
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
            if (route == Route::Tray)
                openTrayMenu(); // counted from the click on, as for the other routes
            if (atQuit)
                atQuit();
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
    const auto configure = [&](bool slow) {
        useExchange(slow ? QJsonObject{{"FindFolder", QJsonObject{{"file", "FindFolder.xml"}, {"delay", 600}}}}
                         : QJsonObject{});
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

// "Preparing the preview..." waits for the cover sheet's print, and the office program that
// should lay it out never ends. After the quit a new start runs at once: the first one let go of
// the one-instance lock.
TEST_F(QuitDuringLoadTest, ThePreviewWaitsForAPrintThatNeverComes)
{
    const std::unique_ptr<FakeFaxServer> faxServer = serveCoverSheets();
    ASSERT_FALSE(HasFatalFailure());
    const QString bin = m_sandbox->path("bin");
    QDir().mkpath(bin);
    const QString pids = m_sandbox->path("soffice.pids");
    ASSERT_TRUE(qvtest::writeFile(bin + "/soffice", "#!/bin/sh\necho $$ >> '" + pids.toUtf8() + "'\nexec sleep 600\n"));
    QFile(bin + "/soffice")
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
                        QFile::ReadGroup | QFile::ExeGroup);
    m_sandbox->setEnv("PATH", bin + ":" + qEnvironmentVariable("PATH"));
    const auto offices = [&] { return qvtest::readFile(pids).count('\n'); };
    quitEachWay(
        {Route::Tray, Route::Signal, Route::Pipe}, {},
        [&] {
            const qsizetype before = offices();
            askForThePreview();
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(QTest::qWaitFor([&] { return offices() > before; }, 30000)) << errors().toStdString();
        },
        {},
        [&] {
            start();
            ASSERT_FALSE(HasFatalFailure());
            quit(Route::Pipe);
            expectEnded("a new start");
        });
}

// The installed office program lays the cover sheet of the preview out: its starter hands the work
// to a process of its own, which ends with the program too.
TEST_F(QuitDuringLoadTest, ThePreviewRunsTheOfficeProgram)
{
    const std::unique_ptr<FakeFaxServer> faxServer = serveCoverSheets();
    ASSERT_FALSE(HasFatalFailure());
    // The office processes of this test: they work with a profile in its sandbox.
    const auto offices = [&] {
        QStringList running;
        const QByteArray profile = "-env:UserInstallation=file://" + m_sandbox->root().toUtf8();
        for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QByteArray stat = qvtest::readFile("/proc/" + pid + "/stat");
            const bool collectable = stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
            if (!collectable && qvtest::readFile("/proc/" + pid + "/cmdline").contains(profile))
                running << pid + " " + QString::fromUtf8(qvtest::readFile("/proc/" + pid + "/comm")).trimmed();
        }
        return running;
    };
    quitEachWay(
        {Route::Tray, Route::Signal, Route::Pipe}, {},
        [&] {
            askForThePreview();
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(QTest::qWaitFor([&] { return offices().join(' ').contains("soffice.bin"); }, 30000))
                << offices().join(", ").toStdString() << errors().toStdString();
        },
        {}, [&] { EXPECT_TRUE(offices().isEmpty()) << offices().join(", ").toStdString(); });
}

// A Gmail account whose contacts feed links on to a next page without end: the load runs on
// while the pipe answers, and after the quit the feed hears nothing more.
TEST_F(QuitDuringLoadTest, AnEndlessContactsFeedLoads)
{
    const QString login = "fax.user@example.test";
    const QString friends = "http://www.google.com/m8/feeds/groups/fax.user%40example.test/base/6";
    const QStringList tls{"--cert", certFolder() + "/server.pem", "--key", certFolder() + "/server.key"};
    const QString feedFolder = m_sandbox->path("feed");
    const QString tokenFolder = m_sandbox->path("token");
    QDir().mkpath(feedFolder);
    QDir().mkpath(tokenFolder);
    qvtest::PeerProcess feed;
    ASSERT_TRUE(feed.startPython("google_feed_peer.py", QStringList{feedFolder} + tls)) << feed.output().toStdString();
    qvtest::PeerProcess token;
    ASSERT_TRUE(token.startPython("oauth_peer.py", QStringList{tokenFolder} + tls)) << token.output().toStdString();
    const QJsonObject tokenReply{{"status", 200}, {"body", R"({"access_token":"at-1","expires_in":3600})"}};
    ASSERT_TRUE(qvtest::writeFile(tokenFolder + "/replies.json",
                                  QJsonDocument(QJsonObject{{"/o/oauth2/token", tokenReply}}).toJson()));
    const QString entry = "<entry gd:etag='\"R7\"'><id>c%1</id><updated>2026-11-02T10:11:12.345Z</updated>"
                          "<title>Contact %1</title><gd:email address='c%1@example.test'/>"
                          "<gd:phoneNumber rel='http://schemas.google.com/g/2005#fax'>+1 555 000%1</gd:phoneNumber>"
                          "<gContact:groupMembershipInfo deleted='false' href='" +
                          friends + "'/></entry>";
    const QJsonObject feedConfig{
        {"account", login},
        {"token", "at-1"},
        {"page_size", 2},
        {"endless", true},
        {"page_delay", 0.3},
        {"groups", QJsonArray{"<entry gd:etag='\"Q3\"'><id>" + friends +
                              "</id><updated>2026-11-02T10:11:12.345Z</updated><title>Friends</title>"
                              "<content>Friends</content></entry>"}},
        {"contacts", QJsonArray{entry.arg(1), entry.arg(2), entry.arg(3)}}};
    ASSERT_TRUE(qvtest::writeFile(feedFolder + "/feed.json", QJsonDocument(feedConfig).toJson()));
    startPeer({"--tls", "implicit", "--mechanisms", "XOAUTH2,PLAIN,LOGIN", "--user", login, "--password", "not-empty",
               "--token", "at-1", "--exact-xoauth2"});
    const QString tokenBase = QString("https://127.0.0.1:%1").arg(token.port());
    SetOAuthRegistration(TOAuthKind::Google, {"gid", "gsecret", tokenBase, tokenBase});
    SetAccountType(GMailConnection);
    SetGMailLogin(login);
    SetGMailRefreshToken("rt-1");
    SetListOfSelectedAddressBooksValue(login, "Friends;");
    writePeers({{"caFile", certFolder() + "/ca.pem"},
                {"google", QJsonObject{{"feedBase", QString("https://127.0.0.1:%1").arg(feed.port())},
                                       {"smtpHost", "127.0.0.1"},
                                       {"smtpPort", QString::number(port())},
                                       {"tokenBase", tokenBase}}}});
    const auto feedRequests = [&] { return jsonLines(feedFolder + "/requests.jsonl").size(); };
    qsizetype atQuit = 0;
    quitEachWay(
        {Route::Pipe, Route::Signal, Route::Tray}, {},
        [&] {
            // Well under way: many pages read.
            const qsizetype before = feedRequests();
            ASSERT_TRUE(QTest::qWaitFor([&] { return feedRequests() > before + 15; }, 60000))
                << feedRequests() << errors().toStdString();
        },
        [&] { atQuit = feedRequests(); },
        [&] {
            // At most the page asked for as the quit came; nothing after the end.
            const qsizetype atEnd = feedRequests();
            EXPECT_LE(atEnd, atQuit + 1);
            QThread::msleep(2000);
            EXPECT_EQ(feedRequests(), atEnd);
        });
}

// A GroupWise book whose read hangs and heeds no stop, on the provider's own thread or in a
// call of the cache's loader, read by the cache at start or by the picker: the quit does not
// wait for it.
TEST_F(QuitDuringLoadTest, AGroupWiseBookReadHangs)
{
    const QString user = "anna.berg@example.com";
    const QJsonArray fields{QJsonObject{{"id", 0x3A23001E}, {"name", "Fax Number"}},
                            QJsonObject{{"id", 1004}, {"name", "E-Mail Address"}}};
    QJsonArray entries;
    for (int n = 1; n <= 3; ++n)
        entries << QJsonObject{
            {"id", QString("c%1").arg(n)},
            {"displayName", QString("Contact %1").arg(n)},
            {"email", QString("c%1@example.org").arg(n)},
            {"fields", QJsonArray{QJsonObject{
                           {"id", 0x3A23001E}, {"name", "Fax Number"}, {"value", QString("+1 555 000%1").arg(n)}}}}};
    SetAccountType(GWConnection);
    SetListOfSelectedAddressBooksValue(user, "Frequent Contacts;");
    writePeers({{"groupwise", m_sandbox->path("office.json")}});
    const struct
    {
        const char *name;
        const char *member; // the call that hangs
        bool picker;
    } moments[] = {{"the cache's load at start", "AddressBook.AddressBookEntries", false},
                   {"the cache's load at start, in the loader's call", "AddressBook.FieldDefinitions", false},
                   {"the picker's load", "AddressBook.AddressBookEntries", true}};
    for (const auto &moment : moments) {
        SCOPED_TRACE(moment.name);
        const QJsonObject office{
            {"user", user},
            {"blockOn", QJsonObject{{moment.member, 600000}}},
            {"accounts", QJsonArray{QJsonObject{{"name", "Anna Berg"},
                                                {"email", user},
                                                {"addressBooks", QJsonArray{QJsonObject{{"name", "Frequent Contacts"},
                                                                                        {"objType", 1},
                                                                                        {"fields", fields},
                                                                                        {"entries", entries}}}}}}}};
        ASSERT_TRUE(qvtest::writeFile(m_sandbox->path("office.json"), QJsonDocument(office).toJson()));
        const auto blocked = [&] { return errors().count(QString(moment.member) + " blocks"); };
        quitEachWay({Route::Tray, Route::Signal, Route::Pipe}, {}, [&] {
            ASSERT_TRUE(QTest::qWaitFor([&] { return blocked() > 0; }, 30000)) << errors().toStdString();
            if (!moment.picker)
                return;
            openNewFax();
            ASSERT_FALSE(HasFatalFailure());
            const qsizetype before = blocked();
            ok(m_remote->click("FaxForm/btnAddressBooks"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return blocked() > before; }, 30000)) << errors().toStdString();
        });
        ASSERT_FALSE(HasFatalFailure());
    }
}
