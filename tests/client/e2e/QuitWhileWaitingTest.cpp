#include "client/compose/KeptFaxStore.h"
#include "client/gui/tray/InputRemote.h"
#include "client/ipc/ClientSocketPaths.h"
#include "client/ipc/PipeMessage.h"
#include "commons_clients/records/SharedTypes.h"
#include "commons_clients/settings/Settings.h"
#include "platform/ipc/LocalFrame.h"
#include "platform/ipc/LocalFrameClient.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/common/FakeFaxServer.h"
#include "tests/client/common/TemplateListData.h"
#include "tests/client/e2e/InputRemoteClient.h"
#include "tests/common/PeerProcess.h"
#include "tests/common/SmtpPeerFixture.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The real program, quit by each route while something waits in it: a box or a dialog over a new
// fax, a send to a slow mail server, pipe clients that left without their answers. It ends at
// once, by itself, with exit code 0 and without a sanitizer's report.
namespace {

enum class Route { Pipe, WindowMessage, Signal, Tray };

const char *routeName(Route route)
{
    switch (route) {
    case Route::Pipe:
        return "terminate command";
    case Route::WindowMessage:
        return "terminate message";
    case Route::Signal:
        return "SIGTERM";
    case Route::Tray:
        return "tray Quit";
    }
    return "";
}

// A pipe client that sends a CheckStatus and leaves without reading its answer.
void askAndLeave(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), std::min(size_t(name.size()), sizeof(address.sun_path) - 1));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    const QByteArray frame = EncodeLocalFrame(BuildPipeRequest("CheckStatus"));
    EXPECT_EQ(::write(fd, frame.constData(), size_t(frame.size())), frame.size());
    ::close(fd);
}

} // namespace

class QuitWhileWaitingTest : public SmtpPeerFixture
{
protected:
    void SetUp() override
    {
        SmtpPeerFixture::SetUp();
        ASSERT_TRUE(LoadEnglishTexts());
        startPeerForClient("<TO>@fax.example.test");
        // The time is the program's: the leak sanitizer's scan at exit is left out.
        m_sandbox->setEnv("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":detect_leaks=0");
    }

    void TearDown() override
    {
        if (m_client.state() != QProcess::NotRunning) {
            m_client.kill();
            m_client.waitForFinished(10000);
        }
        m_remote.reset();
        SmtpPeerFixture::TearDown();
    }

public:
    QString errors() const { return QString::fromUtf8(qvtest::readFile(m_sandbox->path("client.err"))); }

    // Started and, unless told otherwise, signed in at its mail server.
    void start(bool signedIn = true)
    {
        QFile::remove(m_sandbox->path("client.err"));
        // Each start has a remote of its own.
        m_remote.reset();
        QLocalServer::removeServer(m_sandbox->path("input"));
        m_remote = std::make_unique<InputRemoteClient>(m_sandbox->path("input"));
        m_sandbox->setEnv(TInputRemote::kEnvironmentName, m_remote->path());
        m_client.setStandardOutputFile(m_sandbox->path("client.out"));
        m_client.setStandardErrorFile(m_sandbox->path("client.err"));
        m_client.start(qvtest::programPath("QuorvaneClient"), {});
        ASSERT_TRUE(m_client.waitForStarted());
        ASSERT_TRUE(m_remote->accept([this] { return m_client.state() == QProcess::Running; }, 60000))
            << errors().toStdString();
        ASSERT_TRUE(QTest::qWaitFor(
            [signedIn] {
                QByteArray reply;
                TPipeDocument document;
                return TLocalFrameClient::Request(ClientPipeSocketPath(), BuildPipeRequest("CheckStatus"), 1000,
                                                  reply) &&
                       document.Parse(reply.trimmed()) && (document.Value("Status") == "Ready" || !signedIn);
            },
            30000))
            << errors().toStdString();
    }

    // The faxes a quit kept for the next start, forgotten so that the next start opens none of them.
    static QList<TKeptFax> takeKeptFaxes()
    {
        TKeptFaxStore store;
        QList<TKeptFax> faxes;
        for (const QString &id : store.Ids()) {
            TKeptFax fax;
            if (store.Load(id, fax))
                faxes << fax;
            store.Forget(id);
        }
        return faxes;
    }

    void ok(const QJsonObject &answer)
    {
        ASSERT_TRUE(answer.value("ok").toBool()) << answer.value("error").toString().toStdString();
    }

    bool windowShown(const QString &nameOrClass, int timeoutMs = 30000)
    {
        return InputRemoteClient::waitFor(
            [&] {
                for (const QJsonValue &value : m_remote->windows()) {
                    const QJsonObject window = value.toObject();
                    if (window.value("name").toString() == nameOrClass ||
                        window.value("class").toString() == nameOrClass)
                        return true;
                }
                return false;
            },
            timeoutMs);
    }

    void trayClick(const QString &action)
    {
        ok(m_remote->request({{"do", "popup"}, {"path", "mnuTNA"}}));
        ok(m_remote->click("mnuTNA", {{"action", action}}));
    }

    // As a user does, tries again while the tray still takes no command.
    void openNewFax()
    {
        bool opened = false;
        for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
            // The item is off while the tray holds new actions back.
            m_remote->request({{"do", "popup"}, {"path", "mnuTNA"}});
            m_remote->click("mnuTNA", {{"action", "mnuNew"}});
            opened = windowShown("FaxForm", 3000);
        }
        ASSERT_TRUE(opened) << QJsonDocument(m_remote->windows()).toJson().toStdString() << errors().toStdString();
    }

    void quit(Route route)
    {
        switch (route) {
        case Route::Pipe: {
            QByteArray answer;
            TLocalFrameClient::Request(ClientPipeSocketPath(), BuildPipeRequest("QuorvaneTerminate"), 5000, answer);
            break;
        }
        case Route::WindowMessage: {
            QByteArray answer;
            const QJsonObject message{{"message", "WM_QUORVANE_TERMINATE"}, {"wParam", 0}, {"lParam", 0}, {"data", ""}};
            TLocalFrameClient::Request(ClientMessageSocketPath(), QJsonDocument(message).toJson(QJsonDocument::Compact),
                                       5000, answer);
            break;
        }
        case Route::Signal:
            ASSERT_EQ(::kill(pid_t(m_client.processId()), SIGTERM), 0);
            break;
        case Route::Tray:
            ok(m_remote->request({{"do", "popup"}, {"path", "mnuTNA"}}));
            ok(m_remote->click("mnuTNA", {{"action", "mnuExit"}}));
            break;
        }
    }

    // Ended by itself: no hang, no signal, no sanitizer report.
    void expectEnded(const char *what)
    {
        QElapsedTimer sinceQuit;
        sinceQuit.start();
        const bool ended = m_client.waitForFinished(20000);
        std::printf("[ figures  ] %s: ended %lld ms after the quit\n", what, sinceQuit.elapsed());
        ASSERT_TRUE(ended) << "the program did not end\n" << errors().toStdString();
        EXPECT_EQ(m_client.exitStatus(), QProcess::NormalExit) << errors().toStdString();
        EXPECT_EQ(m_client.exitCode(), 0) << errors().toStdString();
        const QString err = errors();
        for (const char *report : {"AddressSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"})
            EXPECT_FALSE(err.contains(report)) << err.toStdString();
    }

    std::unique_ptr<InputRemoteClient> m_remote;
    QProcess m_client;
};

// A box or a dialog of a new fax is open when the end comes; the form and the dialog's owner stay
// until the dialog's loop has returned.
TEST_F(QuitWhileWaitingTest, ABoxOrDialogOfANewFaxIsOpen)
{
    const struct
    {
        const char *name;
        std::function<void(QuitWhileWaitingTest &)> open;
        const char *window; // the box or dialog, by name or class
    } cases[] = {
        {"the discard question",
         [](QuitWhileWaitingTest &t) {
             t.ok(t.m_remote->keys("FaxForm/TxtSubject", "Unsent"));
             t.ok(t.m_remote->click("FaxForm/btnCancel"));
         },
         "TQuorvaneMessageBoxForm"},
        {"Add document", [](QuitWhileWaitingTest &t) { t.ok(t.m_remote->click("FaxForm/btnAddAttach")); },
         "QFileDialog"},
    };
    for (const auto &c : cases)
        for (const Route route : {Route::Pipe, Route::WindowMessage, Route::Signal}) {
            const std::string what = std::string(c.name) + ", " + routeName(route);
            SCOPED_TRACE(what);
            start();
            ASSERT_FALSE(HasFatalFailure());
            openNewFax();
            ASSERT_FALSE(HasFatalFailure());
            c.open(*this);
            ASSERT_TRUE(windowShown(c.window)) << c.window;
            quit(route);
            expectEnded(what.c_str());
            ASSERT_FALSE(HasFatalFailure());
        }
}

// The mail server takes the send's greeting one byte every 5 s: the send is cut off and fails, and
// the program ends at once.
TEST_F(QuitWhileWaitingTest, ASendToASlowMailServerRuns)
{
    for (const Route route : {Route::Pipe, Route::WindowMessage, Route::Signal, Route::Tray}) {
        SCOPED_TRACE(routeName(route));
        // The login at start works; the send meets the slow server.
        qvtest::PeerProcess slowSmtp;
        ASSERT_TRUE(slowSmtp.startPython("hostile_smtp_peer.py", {"slow", "--interval", "5", "--honest-first", "1"}));
        SetSMTPPort(QString::number(slowSmtp.port()));
        start();
        ASSERT_FALSE(HasFatalFailure());
        openNewFax();
        ASSERT_FALSE(HasFatalFailure());
        ok(m_remote->keys("FaxForm/txtFaxNr", "0301234"));
        ok(m_remote->keys("FaxForm/TxtSubject", "Slow"));
        ok(m_remote->click("FaxForm/btnSend"));
        // The send has begun.
        QThread::msleep(1500);
        ASSERT_EQ(m_client.state(), QProcess::Running) << errors().toStdString();
        quit(route);
        expectEnded(routeName(route));
        ASSERT_FALSE(HasFatalFailure());
        // The cut-off send failed; where nobody could be asked (a signal, the tray's Quit during the
        // send) the fax is kept for the next start.
        const QList<TKeptFax> kept = takeKeptFaxes();
        if (route == Route::Signal || route == Route::Tray) {
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(kept.first().subject, "Slow");
        }
    }
}

// Pipe clients asked and left before their answers were written; the program ends all the same.
TEST_F(QuitWhileWaitingTest, PipeClientsLeftWithoutTheirAnswers)
{
    for (const Route route : {Route::Pipe, Route::Signal, Route::Tray}) {
        SCOPED_TRACE(routeName(route));
        start();
        ASSERT_FALSE(HasFatalFailure());
        for (int i = 0; i < 5; ++i)
            askAndLeave(ClientPipeSocketPath());
        quit(route);
        expectEnded(routeName(route));
        ASSERT_FALSE(HasFatalFailure());
    }
}

// Every window a user opens, quit while it loads and once it is shown (with the discard question
// over the new fax): by the terminate command and by SIGTERM.
TEST_F(QuitWhileWaitingTest, EveryWindowQuitWhileItLoadsAndOnceItIsShown)
{
    // The journal and the cover sheets come from a fax server.
    FakeFaxServer faxServer(m_sandbox->path("fax-replies"));
    ASSERT_TRUE(faxServer.IsRunning());
    faxServer.SetReply("GETTEMPLATEXML", qvtest::templateListData(3));
    faxServer.SetReply("GETXMLORDERSLOG",
                       qvtest::readFile(qvtest::sourcePath("tests/client/fixtures/FaxXMLOrdersLog.xml")));
    SetIsIP(true);
    SetServerIP(faxServer.Host());
    SetServerPort(faxServer.Port());
    const struct
    {
        const char *name;
        std::function<void(QuitWhileWaitingTest &)> open;
        const char *window;
    } windows[] = {
        {"new fax", [](QuitWhileWaitingTest &t) { t.trayClick("mnuNew"); }, "FaxForm"},
        {"settings", [](QuitWhileWaitingTest &t) { t.trayClick("mnuConfig"); }, "ConfigForm"},
        {"journal", [](QuitWhileWaitingTest &t) { t.trayClick("mnuJournal"); }, "frmFaxDetailedJournal"},
        {"recipients table",
         [](QuitWhileWaitingTest &t) {
             t.openNewFax();
             t.ok(t.m_remote->keys("FaxForm/txtFaxNr", "0301234"));
             t.ok(t.m_remote->click("FaxForm/btnRecipientEdit"));
         },
         "RecipientsListFormular"},
        {"discard question over a new fax",
         [](QuitWhileWaitingTest &t) {
             t.openNewFax();
             t.ok(t.m_remote->keys("FaxForm/TxtSubject", "Unsent"));
             t.ok(t.m_remote->click("FaxForm/btnCancel"));
         },
         "TQuorvaneMessageBoxForm"},
    };
    for (const auto &w : windows)
        for (const bool shown : {false, true})
            for (const Route route : {Route::Pipe, Route::Signal}) {
                const std::string what = std::string(w.name) + (shown ? ", shown, " : ", loading, ") + routeName(route);
                SCOPED_TRACE(what);
                start();
                ASSERT_FALSE(HasFatalFailure());
                w.open(*this);
                ASSERT_FALSE(HasFatalFailure());
                if (shown) {
                    ASSERT_TRUE(windowShown(w.window)) << w.window;
                }
                quit(route);
                expectEnded(what.c_str());
                ASSERT_FALSE(HasFatalFailure());
                takeKeptFaxes();
            }
}

// A pipe New fax waits for the cover sheets of a fax server that sends one byte every 5 s.
TEST_F(QuitWhileWaitingTest, APipeNewFaxWaitsForASlowFaxServer)
{
    FakeFaxServer faxServer(m_sandbox->path("fax-replies"), {"--trickle", "5"});
    ASSERT_TRUE(faxServer.IsRunning());
    faxServer.SetReply("GETTEMPLATEXML.trickle", qvtest::templateListData(3));
    SetIsIP(true);
    SetServerIP(faxServer.Host());
    SetServerPort(faxServer.Port());
    for (const Route route : {Route::Pipe, Route::Signal, Route::Tray}) {
        SCOPED_TRACE(routeName(route));
        start();
        ASSERT_FALSE(HasFatalFailure());
        const int received = int(faxServer.Received().size());
        QProcess request;
        request.start(qvtest::programPath("quorvane-send"), {"--timeout", "60000", "pipe", "NewFax"});
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return faxServer.Received().mid(received).contains("GETTEMPLATEXML"); }, 20000));
        quit(route);
        expectEnded(routeName(route));
        request.waitForFinished(10000);
        ASSERT_FALSE(HasFatalFailure());
    }
}

// The login at start meets a mail server that sends its greeting one byte every 5 s.
TEST_F(QuitWhileWaitingTest, TheLoginAtStartWaitsForASlowMailServer)
{
    qvtest::PeerProcess slowSmtp;
    ASSERT_TRUE(slowSmtp.startPython("hostile_smtp_peer.py", {"slow", "--interval", "5"}));
    SetSMTPPort(QString::number(slowSmtp.port()));
    for (const Route route : {Route::Signal, Route::Pipe, Route::WindowMessage, Route::Tray}) {
        SCOPED_TRACE(routeName(route));
        start(false);
        ASSERT_FALSE(HasFatalFailure());
        // The greeting has begun to trickle in.
        QThread::msleep(1500);
        quit(route);
        expectEnded(routeName(route));
        ASSERT_FALSE(HasFatalFailure());
    }
}

// The address-book picker of an Exchange account: the fax-number choice of a contact with several
// fax numbers is open.
TEST_F(QuitWhileWaitingTest, TheFaxNumberChoiceOverTheExchangePickerIsOpen)
{
    const QString folder = m_sandbox->path("ews");
    QDir().mkpath(folder);
    const QJsonObject config{
        {"contacts", 5}, {"auth", QJsonObject{{"kind", "basic"}, {"user", "fax@example.org"}, {"password", "secret"}}}};
    ASSERT_TRUE(qvtest::writeFile(folder + "/config.json", QJsonDocument(config).toJson()));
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
    for (const Route route : {Route::Pipe, Route::Signal}) {
        SCOPED_TRACE(routeName(route));
        start();
        ASSERT_FALSE(HasFatalFailure());
        openNewFax();
        ASSERT_FALSE(HasFatalFailure());
        ok(m_remote->click("FaxForm/btnAddressBooks"));
        ASSERT_TRUE(InputRemoteClient::waitFor(
            [&] { return m_remote->get("frmFaxEmpfaenger/vstABEntries").value("rows").toArray().size() >= 3; }, 30000));
        ok(m_remote->click("frmFaxEmpfaenger/vstABEntries", {{"item", "Contact 2"}, {"double", true}}));
        ASSERT_TRUE(windowShown("FaxNumberSelectionForm")) << QJsonDocument(m_remote->windows()).toJson().toStdString();
        quit(route);
        expectEnded(routeName(route));
        ASSERT_FALSE(HasFatalFailure());
    }
}
