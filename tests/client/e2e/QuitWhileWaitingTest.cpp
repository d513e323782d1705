#include "client/gui/tray/TestPeers.h"
#include "tests/client/common/FakeFaxServer.h"
#include "tests/client/common/TemplateListData.h"
#include "tests/client/common/ViewerFixture.h"
#include "tests/client/e2e/QuitFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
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
        // Before the start: a fax kept from an earlier session opens at once instead of a new one.
        std::function<void(QuitWhileWaitingTest &)> keep;
        std::function<void(QuitWhileWaitingTest &)> open;
        const char *window; // the box or dialog, by name or class
    } cases[] = {
        {"the discard question", nullptr,
         [](QuitWhileWaitingTest &t) {
             t.ok(t.m_remote->keys("FaxForm/TxtSubject", "Unsent"));
             t.ok(t.m_remote->click("FaxForm/btnCancel"));
         },
         "TQuorvaneMessageBoxForm"},
        {"Add document", nullptr, [](QuitWhileWaitingTest &t) { t.ok(t.m_remote->click("FaxForm/btnAddAttach")); },
         "QFileDialog"},
        {"the About box", nullptr,
         [](QuitWhileWaitingTest &t) {
             t.ok(t.m_remote->request({{"do", "popup"}, {"path", "mnuHelp"}}));
             t.ok(t.m_remote->click("mnuHelp", {{"action", "mnuAbout"}}));
         },
         "TWInfo"},
        {"saving a document of the fax",
         [page = m_sandbox->path("Terms.tif")](QuitWhileWaitingTest &) {
             ASSERT_TRUE(qvtest::writeFile(page, viewertest::FaxTiff("Terms")));
             TKeptFax fax;
             fax.subject = "Terms";
             fax.pages = {page};
             fax.pageNames = {"Terms.tif"};
             QString id;
             ASSERT_TRUE(TKeptFaxStore().Keep(id, fax));
         },
         [](QuitWhileWaitingTest &t) {
             t.ok(t.m_remote->click("FaxForm/lvAttachments", {{"item", "Terms.tif"}, {"button", "right"}}));
             ASSERT_TRUE(t.windowShown("PopupAttachments", 10000));
             t.ok(t.m_remote->click("PopupAttachments", {{"action", GetLanguageText(20035).remove(u'&')}}));
         },
         "QFileDialog"},
    };
    for (const auto &c : cases)
        for (const Route route : {Route::Pipe, Route::WindowMessage, Route::Signal, Route::Tray}) {
            const std::string what = std::string(c.name) + ", " + routeName(route);
            SCOPED_TRACE(what);
            if (c.keep) {
                c.keep(*this);
                ASSERT_FALSE(HasFatalFailure());
            }
            start();
            ASSERT_FALSE(HasFatalFailure());
            if (c.keep) {
                ASSERT_TRUE(windowShown("FaxForm"));
            } else {
                openNewFax();
            }
            ASSERT_FALSE(HasFatalFailure());
            c.open(*this);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(windowShown(c.window)) << c.window << QJsonDocument(m_remote->windows()).toJson().toStdString();
            quit(route);
            if (route == Route::Tray && c.keep) {
                // With nothing running the tray's Quit asks about the unsent fax first, over the dialog.
                ASSERT_TRUE(windowShown("TQuorvaneMessageBoxForm"));
                ok(m_remote->click("TQuorvaneMessageBoxForm/BtnJa"));
            }
            expectEnded(what.c_str());
            ASSERT_FALSE(HasFatalFailure());
            takeKeptFaxes();
        }
}

// Only the user's own Discard drops an unsent fax. A quit nobody answered about it keeps it for the
// next start: the tray's Quit clicked while the fax's discard question is open, or a terminate
// command or message while the tray Quit's own questions are.
TEST_F(QuitWhileWaitingTest, OnlyTheUsersDiscardDropsAnUnsentFax)
{
    struct Fax
    {
        QString number;
        QString subject;
        QString body;
    };
    const Fax first{"0301111", "First order", "First text."};
    const Fax second{"0302222", "Second order", "Second text."};
    // Two faxes kept by an earlier session, opened again by the start in this order.
    const auto keepBoth = [&] {
        for (const Fax &fax : {first, second}) {
            TKeptFax kept;
            kept.typedNumbers = fax.number;
            kept.subject = fax.subject;
            kept.plainBody = fax.body;
            QString id;
            ASSERT_TRUE(TKeptFaxStore().Keep(id, kept));
            QThread::msleep(50); // kept one after the other
        }
    };
    const auto faxForms = [this] {
        int shown = 0;
        for (const QJsonValue &window : m_remote->windows())
            shown += window.toObject().value("name").toString() == "FaxForm";
        return shown;
    };
    const auto discardQuestion = [&](int formsLeft) {
        return InputRemoteClient::waitFor(
            [&] { return faxForms() == formsLeft && windowShown("TQuorvaneMessageBoxForm", 0); }, 30000);
    };
    const struct
    {
        const char *name;
        std::function<void()> keep;
        std::function<void()> quitUnanswered;
        QList<Fax> kept;
    } cases[] = {
        {"the tray Quit over the fax's discard question",
         nullptr,
         [&] {
             openNewFax();
             ASSERT_FALSE(HasFatalFailure());
             ok(m_remote->keys("FaxForm/txtFaxNr", first.number));
             ok(m_remote->key("FaxForm/txtFaxNr", "Return"));
             ok(m_remote->keys("FaxForm/TxtSubject", first.subject));
             ok(m_remote->keys("FaxForm/UmTxtFax", first.body));
             ok(m_remote->click("FaxForm/btnCancel"));
             ASSERT_TRUE(discardQuestion(1));
             quit(Route::Tray);
         },
         {first}},
        {"a terminate command over the tray Quit's question, the first fax discarded",
         keepBoth,
         [&] {
             ASSERT_TRUE(InputRemoteClient::waitFor([&] { return faxForms() == 2; }, 30000));
             quit(Route::Tray);
             ASSERT_TRUE(discardQuestion(2));
             ok(m_remote->click("TQuorvaneMessageBoxForm/BtnJa"));
             ASSERT_TRUE(discardQuestion(1));
             quit(Route::Pipe);
         },
         {second}},
        {"a terminate message over the tray Quit's questions",
         keepBoth,
         [&] {
             ASSERT_TRUE(InputRemoteClient::waitFor([&] { return faxForms() == 2; }, 30000));
             quit(Route::Tray);
             ASSERT_TRUE(discardQuestion(2));
             quit(Route::WindowMessage);
         },
         {first, second}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.keep) {
            c.keep();
            ASSERT_FALSE(HasFatalFailure());
        }
        start();
        ASSERT_FALSE(HasFatalFailure());
        c.quitUnanswered();
        ASSERT_FALSE(HasFatalFailure()) << QJsonDocument(m_remote->windows()).toJson().toStdString();
        expectEnded(c.name);
        ASSERT_FALSE(HasFatalFailure());
        // Kept whole, and offered by the next start.
        const auto keptAs = [&](const QString &subject) {
            return std::find_if(c.kept.cbegin(), c.kept.cend(), [&](const Fax &fax) { return fax.subject == subject; });
        };
        TKeptFaxStore store;
        ASSERT_EQ(store.Ids().size(), c.kept.size());
        for (const QString &id : store.Ids()) {
            TKeptFax fax;
            ASSERT_TRUE(store.Load(id, fax));
            const auto expected = keptAs(fax.subject);
            ASSERT_NE(expected, c.kept.cend()) << fax.subject.toStdString();
            EXPECT_TRUE((fax.recipientsText + fax.typedNumbers).contains(expected->number));
            EXPECT_EQ(fax.plainBody, expected->body);
        }
        start();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(InputRemoteClient::waitFor([&] { return faxForms() == c.kept.size(); }, 30000))
            << QJsonDocument(m_remote->windows()).toJson().toStdString();
        // The one in front shows what was kept of it.
        const auto shown = keptAs(m_remote->get("FaxForm/TxtSubject").value("text").toString());
        ASSERT_NE(shown, c.kept.cend());
        EXPECT_EQ(m_remote->get("FaxForm/UmTxtFax").value("text").toString(), shown->body);
        const QString numbers = m_remote->get("FaxForm/txtFaxNr").value("text").toString() +
                                m_remote->get("FaxForm/lstFaxNr").value("rows").toVariant().toStringList().join(';');
        EXPECT_TRUE(numbers.contains(shown->number)) << numbers.toStdString();
        quit(Route::Pipe);
        expectEnded("the next start");
        ASSERT_FALSE(HasFatalFailure());
        takeKeptFaxes();
    }
}

// The tray's Quit clicked while a new fax from the tray is still being opened is carried out: the
// window coming up closed the tray's menu under the user's click.
TEST_F(QuitWhileWaitingTest, TheTrayQuitClickedWhileANewFaxOpens)
{
    for (int run = 1; run <= 10; ++run) {
        const std::string what = "run " + std::to_string(run);
        SCOPED_TRACE(what);
        start();
        ASSERT_FALSE(HasFatalFailure());
        trayClick("mnuNew");
        ASSERT_FALSE(HasFatalFailure());
        // The menu opened while the window is being made (0.3 to 2 s of work here), and Quit
        // clicked the moment a user takes to reach it later.
        QThread::msleep(QRandomGenerator::global()->bounded(700));
        openTrayMenu();
        QThread::msleep(300);
        quit(Route::Tray);
        ASSERT_FALSE(HasFatalFailure()) << QJsonDocument(m_remote->windows()).toJson().toStdString();
        expectEnded(what.c_str());
        ASSERT_FALSE(HasFatalFailure());
        takeKeptFaxes();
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

// A new fax's own send waits in a call that does not return for 30 s: the GroupWise post office's
// send (a call with no socket to shut), or a mail server that never answers the end of the mail.
// Every route of the quit ends the program well before that, with exit code 0, and the fax is kept
// for the next start.
TEST_F(QuitWhileWaitingTest, AQuitDuringASendWhoseBlockingCallDoesNotReturn)
{
    constexpr int kBlockMs = 30000;
    const QString user = "anna.berg@example.com";
    const QJsonObject office{{"user", user},
                             {"blockOn", QJsonObject{{"Message.Send", kBlockMs}}},
                             {"accounts", QJsonArray{QJsonObject{{"name", "Anna Berg"}, {"email", user}}}}};
    const struct
    {
        const char *name;
        std::function<void()> prepare;
        std::function<bool()> blocking;
    } cases[] = {
        {"the GroupWise post office's send",
         [&] {
             ASSERT_TRUE(qvtest::writeFile(m_sandbox->path("office.json"), QJsonDocument(office).toJson()));
             ASSERT_TRUE(
                 qvtest::writeFile(m_sandbox->path("peers.json"),
                                   QJsonDocument(QJsonObject{{"groupwise", m_sandbox->path("office.json")}}).toJson()));
             m_sandbox->setEnv(TestPeers::kEnvironmentName, m_sandbox->path("peers.json"));
             SetAccountType(GWConnection);
         },
         [&] { return errors().contains("Message.Send blocks"); }},
        {"a mail server holding its answer to the mail",
         [&] {
             m_sandbox->setEnv(TestPeers::kEnvironmentName, QString());
             SetAccountType(SMTPConnection);
             ASSERT_TRUE(qvtest::writeFile(m_hold + "/data", {}));
         },
         [&] { return QFile::exists(m_hold + "/data.held"); }},
    };
    for (const auto &c : cases) {
        c.prepare();
        ASSERT_FALSE(HasFatalFailure());
        for (const Route route : kEveryRoute) {
            const std::string what = std::string(c.name) + ", " + routeName(route);
            SCOPED_TRACE(what);
            QFile::remove(m_hold + "/data.held");
            start();
            ASSERT_FALSE(HasFatalFailure());
            openNewFax();
            ASSERT_FALSE(HasFatalFailure());
            ok(m_remote->keys("FaxForm/txtFaxNr", "0301234"));
            ok(m_remote->keys("FaxForm/TxtSubject", "Blocked"));
            ok(m_remote->click("FaxForm/btnSend"));
            ASSERT_TRUE(QTest::qWaitFor(c.blocking, 30000)) << errors().toStdString();
            if (route == Route::Tray)
                openTrayMenu(); // counted from the click on, as for the other routes
            quit(route);
            // Loosely: the blocking call lasts three times as long.
            expectEnded(what.c_str(), kBlockMs / 3);
            ASSERT_FALSE(HasFatalFailure());
            const QList<TKeptFax> kept = takeKeptFaxes();
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(kept.first().subject, "Blocked");
        }
    }
    QFile::remove(m_hold + "/data");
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

// The login at start meets a mail server that sends its greeting one byte every 5 s, while faxes an
// earlier session kept wait to be opened after it: the quit opens none of them and keeps them all.
TEST_F(QuitWhileWaitingTest, TheLoginAtStartWaitsForASlowMailServer)
{
    qvtest::PeerProcess slowSmtp;
    ASSERT_TRUE(slowSmtp.startPython("hostile_smtp_peer.py", {"slow", "--interval", "5"}));
    SetSMTPPort(QString::number(slowSmtp.port()));
    TKeptFaxStore store;
    for (int n = 1; n <= 5; ++n) {
        TKeptFax fax;
        fax.subject = QString("Kept %1").arg(n);
        QString id;
        ASSERT_TRUE(store.Keep(id, fax));
    }
    for (const Route route : {Route::Signal, Route::Pipe, Route::WindowMessage, Route::Tray}) {
        SCOPED_TRACE(routeName(route));
        start(false);
        ASSERT_FALSE(HasFatalFailure());
        // The greeting has begun to trickle in.
        QThread::msleep(1500);
        quit(route);
        expectEnded(routeName(route));
        ASSERT_FALSE(HasFatalFailure());
        // A compose window that opened leaves its place in the settings as it closes.
        EXPECT_FALSE(qvtest::readFile(m_sandbox->userRegistryFile()).contains("WindowLeft="));
        EXPECT_EQ(store.Ids().size(), 5);
    }
}

// The address-book picker of an Exchange account: the fax-number choice of a contact with several
// fax numbers is open.
TEST_F(QuitWhileWaitingTest, TheFaxNumberChoiceOverTheExchangePickerIsOpen)
{
    useExchange();
    ASSERT_FALSE(HasFatalFailure());
    for (const Route route : {Route::Pipe, Route::WindowMessage, Route::Signal, Route::Tray}) {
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

// A GroupWise account: the viewer of a received fax shows the faxes of the same number, its
// browse dialog is open.
TEST_F(QuitWhileWaitingTest, TheViewersBrowseDialogIsOpen)
{
    const QJsonObject fax = viewertest::ReceivedFaxEntry();
    const QJsonObject office{
        {"user", viewertest::kUser},
        {"accounts", QJsonArray{QJsonObject{
                         {"name", "Anna Berg"},
                         {"email", viewertest::kUser},
                         {"folders", QJsonArray{QJsonObject{{"name", "Mailbox"}, {"messages", QJsonArray{fax}}}}}}}}};
    ASSERT_TRUE(qvtest::writeFile(m_sandbox->path("office.json"), QJsonDocument(office).toJson()));
    ASSERT_TRUE(qvtest::writeFile(m_sandbox->path("peers.json"),
                                  QJsonDocument(QJsonObject{{"groupwise", m_sandbox->path("office.json")}}).toJson()));
    m_sandbox->setEnv(TestPeers::kEnvironmentName, m_sandbox->path("peers.json"));
    SetAccountType(GWConnection);
    for (const Route route : {Route::Pipe, Route::WindowMessage, Route::Signal, Route::Tray}) {
        SCOPED_TRACE(routeName(route));
        start();
        ASSERT_FALSE(HasFatalFailure());
        QByteArray answer;
        ASSERT_TRUE(TLocalFrameClient::Request(
            ClientPipeSocketPath(), BuildPipeRequest("ViewIncomingFax", {{"ViewIncomingFax_MessageID", "fax-1"}}),
            30000, answer));
        ASSERT_TRUE(windowShown("TWViewerform")) << errors().toStdString();
        ok(m_remote->click("TWViewerform/btnBrowseFaxesButton"));
        ASSERT_TRUE(windowShown("TBrowseFaxes")) << QJsonDocument(m_remote->windows()).toJson().toStdString();
        quit(route);
        expectEnded(routeName(route));
        ASSERT_FALSE(HasFatalFailure());
    }
}

// The address-book picker of an Exchange account whose server fails a read of contacts: the
// picker's own error box is open, before the picker shows (its first book) or over it (another
// book chosen).
TEST_F(QuitWhileWaitingTest, ThePickersErrorBoxIsOpen)
{
    const QJsonObject fails{{"status", 500}, {"file", "Fault.xml"}};
    const struct
    {
        const char *name;
        QJsonObject replies;
        std::function<void(QuitWhileWaitingTest &)> open;
    } cases[] = {
        {"the first book", {{"FindItem", fails}}, [](QuitWhileWaitingTest &) {}},
        {"another book",
         {},
         [fails](QuitWhileWaitingTest &t) {
             // Shown once its book is loaded (the last one chosen).
             ASSERT_TRUE(t.windowShown("frmFaxEmpfaenger"));
             // The first book comes from the cache the start filled; the user goes back to it when
             // the picker shows the book chosen last time.
             if (t.m_remote->get("frmFaxEmpfaenger/cboBooks").value("text").toString() != "Contacts") {
                 t.ok(t.m_remote->key("frmFaxEmpfaenger/cboBooks", "Up"));
                 ASSERT_TRUE(InputRemoteClient::waitFor(
                     [&] { return t.m_remote->get("frmFaxEmpfaenger").value("enabled").toBool(); }, 30000));
             }
             // The server fails from now on; the user chooses the other book.
             t.useExchange({{"FindItem", fails}});
             t.ok(t.m_remote->key("frmFaxEmpfaenger/cboBooks", "Down"));
         }},
    };
    for (const auto &c : cases)
        for (const Route route : {Route::Pipe, Route::WindowMessage, Route::Signal, Route::Tray}) {
            const std::string what = std::string(c.name) + ", " + routeName(route);
            SCOPED_TRACE(what);
            useExchange(c.replies);
            ASSERT_FALSE(HasFatalFailure());
            start();
            ASSERT_FALSE(HasFatalFailure());
            openNewFax();
            ASSERT_FALSE(HasFatalFailure());
            ok(m_remote->click("FaxForm/btnAddressBooks"));
            c.open(*this);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(windowShown("QMessageBox")) << QJsonDocument(m_remote->windows()).toJson().toStdString();
            quit(route);
            expectEnded(what.c_str());
            ASSERT_FALSE(HasFatalFailure());
        }
}

// The cover sheets are fetched again for a new fax from the tray; the fax server is gone and the
// error box about it is open.
TEST_F(QuitWhileWaitingTest, TheErrorBoxOfATemplateRefreshIsOpen)
{
    SetIsIP(true);
    for (const Route route : {Route::Signal, Route::Pipe, Route::WindowMessage, Route::Tray}) {
        SCOPED_TRACE(routeName(route));
        auto faxServer = std::make_unique<FakeFaxServer>(m_sandbox->path("fax-replies"));
        ASSERT_TRUE(faxServer->IsRunning());
        faxServer->SetReply("GETTEMPLATEXML", qvtest::templateListData(3));
        SetServerIP(faxServer->Host());
        SetServerPort(faxServer->Port());
        start();
        ASSERT_FALSE(HasFatalFailure());
        faxServer.reset();
        trayClick("mnuNew");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(windowShown("QMessageBox")) << QJsonDocument(m_remote->windows()).toJson().toStdString();
        quit(route);
        expectEnded(routeName(route));
        ASSERT_FALSE(HasFatalFailure());
    }
}
