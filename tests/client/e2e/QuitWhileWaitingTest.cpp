#include "tests/client/common/FakeFaxServer.h"
#include "tests/client/common/TemplateListData.h"
#include "tests/client/e2e/QuitFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <functional>

// The real program, quit by each route while something waits in it: a box or a dialog over a new
// fax, a send to a slow mail server, pipe clients that left without their answers. It ends at
// once, by itself, with exit code 0 and without a sanitizer's report.

using namespace quittest;

class QuitWhileWaitingTest : public QuitFixture
{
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
        // The cut-off send failed, by whichever route the quit came: the fax is kept for the next
        // start.
        const QList<TKeptFax> kept = takeKeptFaxes();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept.first().subject, "Slow");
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
