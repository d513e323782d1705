#pragma once

#include "client/compose/KeptFaxStore.h"
#include "client/gui/tray/InputRemote.h"
#include "client/ipc/ClientSocketPaths.h"
#include "client/ipc/PipeMessage.h"
#include "commons_clients/records/SharedTypes.h"
#include "commons_clients/settings/Settings.h"
#include "platform/ipc/LocalFrame.h"
#include "platform/ipc/LocalFrameClient.h"
#include "tests/client/common/EnglishTexts.h"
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
#include <ostream>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The real program with a remote for its windows, started, and quit by one of the routes a quit
// takes; what it left behind is checked.
namespace quittest {

enum class Route { Pipe, WindowMessage, Signal, Tray, Hangup, Interrupt };

// Every route a quit takes.
inline constexpr Route kEveryRoute[] = {Route::Pipe,   Route::WindowMessage, Route::Signal,
                                        Route::Hangup, Route::Interrupt,     Route::Tray};

inline const char *routeName(Route route)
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
    case Route::Hangup:
        return "SIGHUP";
    case Route::Interrupt:
        return "SIGINT";
    }
    return "";
}

inline void PrintTo(Route route, std::ostream *out) { *out << routeName(route); }

// A pipe client that sends a CheckStatus and leaves without reading its answer.
inline void askAndLeave(const QString &path)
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

} // namespace quittest

// Over the peers a test runs the program against (a fixture derived from SmtpPeerFixture).
template <class Peers> class QuitFixtureOver : public Peers
{
protected:
    using Peers::m_sandbox;

    void SetUp() override
    {
        Peers::SetUp();
        ASSERT_TRUE(LoadEnglishTexts());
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
        Peers::TearDown();
    }

public:
    QString errors() const { return QString::fromUtf8(qvtest::readFile(m_sandbox->path("client.err"))); }

    // Started and, unless told otherwise, signed in at its mail server.
    void start(bool signedIn = true)
    {
        QFile::remove(m_sandbox->path("client.err"));
        m_trayMenuOpen = false;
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

    void trayClick(const QString &action) { ok(m_remote->clickTrayItem(action)); }

    // As a user does, tries again while the tray still takes no command.
    void openFromTray(const QString &action, const QString &window)
    {
        bool opened = false;
        QElapsedTimer trying;
        trying.start();
        while (!opened && trying.elapsed() < 30000)
            if (m_remote->clickTrayItem(action, 5000).value("ok").toBool())
                opened = windowShown(window, 3000);
        ASSERT_TRUE(opened) << QJsonDocument(m_remote->windows()).toJson().toStdString() << errors().toStdString();
    }

    void openNewFax() { openFromTray("mnuNew", "FaxForm"); }

    // The tray's menu open before a tray Quit, for a test that counts what happens from the click on.
    void openTrayMenu()
    {
        ok(m_remote->request({{"do", "popup"}, {"path", "mnuTNA"}}));
        m_trayMenuOpen = true;
    }

    void quit(quittest::Route route)
    {
        m_sinceQuit.start();
        switch (route) {
        case quittest::Route::Pipe: {
            QByteArray answer;
            TLocalFrameClient::Request(ClientPipeSocketPath(), BuildPipeRequest("QuorvaneTerminate"), 5000, answer);
            break;
        }
        case quittest::Route::WindowMessage: {
            QByteArray answer;
            const QJsonObject message{{"message", "WM_QUORVANE_TERMINATE"}, {"wParam", 0}, {"lParam", 0}, {"data", ""}};
            TLocalFrameClient::Request(ClientMessageSocketPath(), QJsonDocument(message).toJson(QJsonDocument::Compact),
                                       5000, answer);
            break;
        }
        case quittest::Route::Signal:
            ASSERT_EQ(::kill(pid_t(m_client.processId()), SIGTERM), 0);
            break;
        case quittest::Route::Hangup:
            ASSERT_EQ(::kill(pid_t(m_client.processId()), SIGHUP), 0);
            break;
        case quittest::Route::Interrupt:
            ASSERT_EQ(::kill(pid_t(m_client.processId()), SIGINT), 0);
            break;
        case quittest::Route::Tray:
            if (!m_trayMenuOpen)
                openTrayMenu();
            m_trayMenuOpen = false;
            ok(m_remote->click("mnuTNA", {{"action", "mnuExit"}}));
            break;
        }
    }

    // Ended by itself within the deadline: no hang, no signal, no sanitizer report.
    void expectEnded(const char *what, int deadlineMs = 20000)
    {
        const bool ended = m_client.waitForFinished(deadlineMs);
        // from the moment the quit was sent: the terminate command's answer may itself wait
        std::printf("[ figures  ] %s: ended %lld ms after the quit\n", what, m_sinceQuit.elapsed());
        ASSERT_TRUE(ended) << "the program did not end\n" << errors().toStdString();
        EXPECT_EQ(m_client.exitStatus(), QProcess::NormalExit) << errors().toStdString();
        EXPECT_EQ(m_client.exitCode(), 0) << errors().toStdString();
        const QString err = errors();
        for (const char *report : {"AddressSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"})
            EXPECT_FALSE(err.contains(report)) << err.toStdString();
    }

    // An Exchange account whose server answers the operations in `replies` as told (see
    // ews_peer.py), everything else from its fixtures; called again, it tells the same server.
    void useExchange(const QJsonObject &replies = {})
    {
        const QString folder = m_sandbox->path("ews");
        QDir().mkpath(folder);
        const QJsonObject config{
            {"contacts", 5},
            {"auth", QJsonObject{{"kind", "basic"}, {"user", "fax@example.org"}, {"password", "secret"}}},
            {"replies", replies}};
        // Read at each request: a running server answers as told from now on.
        ASSERT_TRUE(qvtest::writeFile(folder + "/config.json", QJsonDocument(config).toJson()));
        if (m_ews.port() != 0)
            return;
        ASSERT_TRUE(m_ews.startPython("ews_peer.py", {folder, "--cert", this->certFolder() + "/server.pem", "--key",
                                                      this->certFolder() + "/server.key"}))
            << m_ews.output().toStdString();
        SetAccountType(ExchangeConnection);
        SetExchangeLogin("fax@example.org");
        SetExchangePassword("secret");
        SetExchangeUrl(QString("https://127.0.0.1:%1/EWS/Exchange.asmx").arg(m_ews.port()));
        SetExchangeCaFile(this->certFolder() + "/ca.pem");
        SetListOfSelectedAddressBooksValue("erika.owner@example.org", "Contacts;Global Address List;");
        SetAddressbook("Contacts");
    }

    std::unique_ptr<InputRemoteClient> m_remote;
    QProcess m_client;
    QElapsedTimer m_sinceQuit;
    bool m_trayMenuOpen = false;
    qvtest::PeerProcess m_ews;
};

// Against a plain SMTP server; while the file `m_hold`/data exists, it holds its answer to the
// end of a mail (smtp_peer.py --hold).
class QuitFixture : public QuitFixtureOver<SmtpPeerFixture>
{
protected:
    void SetUp() override
    {
        QuitFixtureOver::SetUp();
        m_hold = m_sandbox->path("hold");
        ASSERT_TRUE(QDir().mkpath(m_hold));
        startPeerForClient("<TO>@fax.example.test", {"--hold", m_hold});
    }

    QString m_hold;
};
