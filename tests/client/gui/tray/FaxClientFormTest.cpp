/*
 * Tests the fax client's tray form, which serves two local sockets: a pipe that takes framed
 * request documents and answers with framed documents, and a message server that answers named
 * messages with a number. The fixture builds a controller over a fake transport factory and
 * recording dialogs. It creates the form with its sockets in a sandbox and counts quit requests
 * instead of quitting. Tests then talk to the sockets through TLocalFrameClient and check answers,
 * menu states, kept-fax offers and the close and terminate paths. The controller is held by raw
 * pointer because the exit path frees it, and tests expect the fixture's pointer to read null
 * afterwards.
 */
#include "client/gui/tray/FaxClientForm.h"
#include "client/compose/KeptFaxStore.h"
#include "client/core/FaxClientController.h"
#include "client/core/MainWindowHooks.h"
#include "client/gui/compose/FaxForm.h"
#include "client/gui/tray/FaxFormKeeping.h"
#include "client/ipc/PipeMessage.h"
#include "client/ipc/WindowMessageDispatcher.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/records/FaxEx.h"
#include "commons_clients/settings/Settings.h"
#include "platform/ipc/LocalFrameClient.h"
#include "tests/client/common/ComposeFakes.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/client/common/FakeClientServices.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class FaxClientFormTest : public ::testing::Test
{
protected:
    // The work folder must exist before the controller is built on it. FormCreate is what starts
    // both servers and connects the transport, as the first test checks.
    FaxClientFormTest()
    {
        work = sandbox.path("work/");
        QDir().mkpath(work);
        controller = new TFaxClientController(TestControllerServices(work, factory, dialogs));
        TFaxClientFormOptions options;
        options.pipeSocketPath = sandbox.path("runtime/pipe");
        options.messageSocketPath = sandbox.path("runtime/messages");
        options.useTrayIcon = false;
        options.quitApplication = [this] { ++quits; };
        form = std::make_unique<TFaxClientForm>(controller, options);
        form->FormCreate();
    }
    // The form goes before the controller it points at; if a test's exit path already freed and
    // nulled the controller, the delete is on null.
    ~FaxClientFormTest() override
    {
        form.reset();
        delete controller;
    }

    // Waits up to 10 s, running the event loop, and returns whichever frame reaches this client
    // first; that may be an answer broadcast for another client's request.
    QByteArray pipeRequest(TLocalFrameClient &client, const QByteArray &document)
    {
        EXPECT_TRUE(client.SendFrame(document, 2000));
        QByteArray answer;
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.TryTakeFrame(answer); }, 10000));
        return answer;
    }

    // Each call uses a fresh connection, so message replies never mix with pipe traffic on another
    // client.
    qint64 message(const QString &name)
    {
        TLocalFrameClient client;
        EXPECT_TRUE(client.Connect(sandbox.path("runtime/messages"), 2000));
        EXPECT_TRUE(client.SendFrame(TWindowMessageDispatcher::BuildRequest(name, 1, 1), 2000));
        QByteArray reply;
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.TryTakeFrame(reply); }, 10000));
        // -12345 survives only if the reply fails to parse, which makes a bad reply show up in the
        // caller's comparison.
        qint64 result = -12345;
        EXPECT_TRUE(TWindowMessageDispatcher::ParseReply(reply, result));
        return result;
    }

    // Gives "Command/Status", e.g. "StatusAnswer/Ready", or "?" when the answer does not parse, so
    // a comparison fails with a readable value.
    static QString kindAndStatus(const QByteArray &answer)
    {
        TPipeDocument document;
        return document.Parse(answer) ? document.Command() + "/" + document.Value("Status") : QStringLiteral("?");
    }

    qvtest::Sandbox sandbox;
    QString work;
    std::shared_ptr<TFakeTransportFactory> factory = std::make_shared<TFakeTransportFactory>();
    std::shared_ptr<TRecordingDialogs> dialogs = std::make_shared<TRecordingDialogs>();
    TFaxClientController *controller = nullptr;
    std::unique_ptr<TFaxClientForm> form;
    int quits = 0;
};

} // namespace

TEST_F(FaxClientFormTest, CreationConnectsTheTransport)
{
    EXPECT_TRUE(form->IsPipeListening());
    EXPECT_TRUE(form->IsMessageServerListening());
    EXPECT_EQ(factory->created, 1);
    EXPECT_TRUE(controller->IsConnectionReady());
    EXPECT_TRUE(dialogs->shown.isEmpty());
    EXPECT_EQ(form->windowTitle(), "FaxClientForm");
    EXPECT_FALSE(form->isVisible());
}

// The main actions window is built at the first click on the tray, once, and is shown by it.
TEST_F(FaxClientFormTest, MainActionsWindowComesWithTheFirstTrayClick)
{
    // built counts calls of the factory: none at FormCreate, one at the first click, and none at
    // the second click after hiding, which shows the same window again.
    int built = 0;
    TFaxClientFormOptions options;
    options.useTrayIcon = false;
    options.createMainActionsForm = [&built] {
        ++built;
        return new QWidget;
    };
    TFaxClientForm tray(controller, options);
    tray.FormCreate();
    EXPECT_EQ(built, 0);
    EXPECT_EQ(tray.MainActionsForm(), nullptr);
    tray.TrayLeftClick();
    ASSERT_EQ(built, 1);
    ASSERT_NE(tray.MainActionsForm(), nullptr);
    EXPECT_TRUE(tray.MainActionsForm()->isVisible());
    tray.MainActionsForm()->hide();
    tray.TrayLeftClick();
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(tray.MainActionsForm()->isVisible());
}

// Kept faxes reopen at a start whose sign-in fails: why it failed is told above the reopened fax
// window, which would otherwise cover it.
TEST_F(FaxClientFormTest, TheStartsSignInFailureStaysAboveTheKeptFaxItReopens)
{
    TKeptFax kept;
    kept.subject = QStringLiteral("Kept letter");
    kept.plainBody = QStringLiteral("From the last session.");
    QString id;
    ASSERT_TRUE(TKeptFaxStore().Keep(id, kept));
    // An SMTP account, a logout and failing connects make the new form's start sign-in fail;
    // clearing shown keeps only what this start produces.
    SetAccountType(SMTPConnection);
    controller->Logout();
    factory->state.connectSucceeds = false;
    dialogs->shown.clear();
    TFaxClientFormOptions options;
    options.useTrayIcon = false;
    TFaxClientForm start(controller, options);
    start.FormCreate();
    // The failure is not shown while the form is created; it is kept until TakeStartFailure hands
    // it to the kept-fax offer.
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->shown.join('\n').toStdString();

    // One kept fax is reopened, and the failure text with its reason "no connection" is raised
    // above the window named "FaxForm".
    EXPECT_EQ(FaxFormKeeping::OfferKeptFaxes(*controller, start.TakeStartFailure()), 1);
    EXPECT_EQ(dialogs->shown, QStringList{GetLanguageText(218) + "|no connection"});
    EXPECT_EQ(dialogs->above, QStringList{"FaxForm"});

    qvtest::FakeDialogPresenter presenter;
    // Cleanup: closing the reopened fax asks, and the answer Yes lets it go; deferred deletes are
    // flushed before the kept fax is removed from the store.
    presenter.answer = mrYes; // the reopened fax is let go
    TScopedDialogPresenter scope(&presenter);
    controller->FormCollection().ClearFaxForms();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TKeptFaxStore().Forget(id);
}

// While the start signs in or a send holds the lock, a click on New fax or Settings would be
// dropped without a word: the menu offers neither, whether it is opened then or was open already.
TEST_F(FaxClientFormTest, TheMenuOpenedDuringTheSignInOffersNoActionItTakesNot)
{
    // Collects the names of enabled actions that have one, so separators and unnamed items do not
    // count.
    const auto offered = [](const QMenu *menu) {
        QStringList names;
        for (const QAction *item : menu->actions())
            if (item->isEnabled() && !item->objectName().isEmpty())
                names << item->objectName();
        return names;
    };
    // Covers a menu whose aboutToShow fires inside the sign-in and a menu that was already open
    // and is never shown again.
    for (const bool openedDuringSignIn : {true, false}) {
        SCOPED_TRACE(openedDuringSignIn ? "opened during the sign-in" : "open when the sign-in began");
        auto signingIn = std::make_shared<TFakeTransportFactory>();
        auto *signingInController = new TFaxClientController(TestControllerServices(work, signingIn, dialogs));
        TFaxClientFormOptions options;
        options.useTrayIcon = false;
        auto tray = std::make_unique<TFaxClientForm>(signingInController, options);
        QStringList duringSignIn;
        // whileCreating runs while the factory creates the transport, which happens inside
        // FormCreate during the start sign-in; that is when the menu is inspected.
        signingIn->whileCreating = [&] {
            QMenu *menu = tray->TrayMenu();
            ASSERT_NE(menu, nullptr);
            if (openedDuringSignIn)
                emit menu->aboutToShow();
            duringSignIn = offered(menu);
        };
        tray->FormCreate();
        EXPECT_FALSE(duringSignIn.contains("mnuNew")) << duringSignIn.join(", ").toStdString();
        EXPECT_FALSE(duringSignIn.contains("mnuConfig")) << duringSignIn.join(", ").toStdString();
        EXPECT_TRUE(duringSignIn.contains("mnuExit")) << duringSignIn.join(", ").toStdString();
        // Once signed in, both are offered again, in the menu that stayed open too.
        EXPECT_TRUE(offered(tray->TrayMenu()).contains("mnuNew"));
        // Emitting aboutToShow again after the sign-in checks that the refresh on showing also
        // enables both items, looked up by name.
        emit tray->TrayMenu()->aboutToShow();
        for (const char *name : {"mnuNew", "mnuConfig"})
            EXPECT_TRUE(tray->TrayMenu()->findChild<QAction *>(name)->isEnabled()) << name;
        // A send takes the lock while the menu is open, and gives it back.
        TMainWindowHooks::AcquireNewActionLock();
        EXPECT_FALSE(offered(tray->TrayMenu()).contains("mnuNew"));
        TMainWindowHooks::ReleaseNewActionLock();
        EXPECT_TRUE(offered(tray->TrayMenu()).contains("mnuNew"));
        // The tray form is destroyed before the controller it uses.
        tray.reset();
        delete signingInController;
    }
}

TEST_F(FaxClientFormTest, CheckStatusFollowsTheConnection)
{
    TLocalFrameClient client;
    ASSERT_TRUE(client.Connect(sandbox.path("runtime/pipe"), 2000));
    // Both paths follow the transport: Ready and 3333 while it is open, Not Ready and 0 once the
    // fake reports it closed.
    EXPECT_EQ(kindAndStatus(pipeRequest(client, BuildPipeRequest("CheckStatus"))), "StatusAnswer/Ready");
    EXPECT_EQ(message("WM_QUORVANE_CHECK_STATUS"), 3333);
    factory->state.open = false;
    EXPECT_EQ(kindAndStatus(pipeRequest(client, BuildPipeRequest("CheckStatus"))), "StatusAnswer/Not Ready");
    EXPECT_EQ(message("WM_QUORVANE_CHECK_STATUS"), 0);
}

TEST_F(FaxClientFormTest, MalformedDocumentGetsNoAnswerAndTheNextOneDoes)
{
    TLocalFrameClient client;
    ASSERT_TRUE(client.Connect(sandbox.path("runtime/pipe"), 2000));
    // The first frame is a cut-off document. It gets no answer, and the ForwardFax after it still
    // does, so one parse failure does not stop the pipe.
    ASSERT_TRUE(client.SendFrame("<QuorvaneClientPipeMessage><Command>NewFax", 2000));
    ASSERT_TRUE(client.SendFrame(BuildPipeRequest("ForwardFax"), 2000));
    QByteArray answer;
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.TryTakeFrame(answer); }, 10000));
    EXPECT_EQ(kindAndStatus(answer), "ResponseAnswer/Complete");
    // The 100 ms give a stray second answer time to arrive before checking that none came.
    QTest::qWait(100);
    EXPECT_FALSE(client.TryTakeFrame(answer)); // exactly one answer for the two documents
}

TEST_F(FaxClientFormTest, EveryConnectedClientGetsTheAnswer)
{
    TLocalFrameClient first;
    TLocalFrameClient second;
    ASSERT_TRUE(first.Connect(sandbox.path("runtime/pipe"), 2000));
    ASSERT_TRUE(second.Connect(sandbox.path("runtime/pipe"), 2000));
    // Both connections must be accepted before the request, or the broadcast answer could miss the
    // second client.
    QTest::qWait(50); // both accepted
    EXPECT_EQ(kindAndStatus(pipeRequest(first, BuildPipeRequest("ShowJournal"))), "ResponseAnswer/Complete");
    QByteArray answer;
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.TryTakeFrame(answer); }, 10000));
    EXPECT_EQ(kindAndStatus(answer), "ResponseAnswer/Complete");
    EXPECT_EQ(kindAndStatus(pipeRequest(second, BuildPipeRequest("CheckStatus"))), "StatusAnswer/Ready");
    // The first client also receives the status answer to the second client's request, so answers
    // go to every connected client.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.TryTakeFrame(answer); }, 10000));
    EXPECT_EQ(kindAndStatus(answer), "StatusAnswer/Ready");
}

// Whatever holds new actions back (a tray action, a send), the terminate command is taken at once.
TEST_F(FaxClientFormTest, TerminateEndsTheClientAlsoWhileNewActionsAreLocked)
{
    TLocalFrameClient client;
    ASSERT_TRUE(client.Connect(sandbox.path("runtime/pipe"), 2000));
    // New actions are locked as a running tray action or a send would lock them.
    form->SetLockNewAction(true);
    // The command arrives in lower case here and in mixed case in the next test; both are taken.
    EXPECT_EQ(kindAndStatus(pipeRequest(client, BuildPipeRequest("quorvaneterminate"))), "ResponseAnswer/Complete");
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(controller, nullptr); // freed and cleared by the exit command
    EXPECT_TRUE(form->Terminated());
    // After the exit the pipe still answers, reporting Not Ready.
    EXPECT_EQ(kindAndStatus(pipeRequest(client, BuildPipeRequest("CheckStatus"))), "StatusAnswer/Not Ready");
    // A second terminate finds nothing left to end.
    EXPECT_EQ(message("WM_QUORVANE_TERMINATE"), 0);
    EXPECT_EQ(quits, 1);
}

TEST_F(FaxClientFormTest, ExitDuringAWaitingCommandWaitsForIt)
{
    // A box of a running job is open when the exit arrives: the job must finish with its
    // controller before that goes.
    TLocalFrameClient other;
    ASSERT_TRUE(other.Connect(sandbox.path("runtime/pipe"), 2000));
    // With connects failing and the transport closed, NewFax must show an error box, which is
    // where the nested exit is injected.
    factory->state.connectSucceeds = false;
    factory->state.open = false;
    bool nestedDone = false;
    // Recording dialogs that run a callback from inside ShowMessage, as a modal box spinning the
    // event loop would.
    struct NestedExit : TRecordingDialogs
    {
        std::function<void()> during;
        void ShowMessage(const QString &t, const QString &c, TClientMessageIcon i) override
        {
            TRecordingDialogs::ShowMessage(t, c, i);
            if (during)
                during();
        }
    };
    auto nested = std::make_shared<NestedExit>();
    TClientControllerServices services = TestControllerServices(work, factory, nested);
    // The fixture's pointer is replaced in place, and the test relies on the form using this new
    // controller when NewFax opens its box.
    delete controller;
    controller = new TFaxClientController(services);
    // The terminate sent from inside the box is answered at once. The controller must still exist
    // there for the caller of the box, and it is freed only after NewFax returns.
    nested->during = [&] {
        other.SendFrame(BuildPipeRequest("QuorvaneTerminate"), 2000);
        QByteArray answer;
        (void)QTest::qWaitFor([&] { return other.TryTakeFrame(answer); }, 10000);
        nestedDone = kindAndStatus(answer) == "ResponseAnswer/Complete";
        EXPECT_NE(controller, nullptr); // still there for the box's caller
    };
    form->NewFax(); // connection fails: the error box opens and the exit comes inside it
    EXPECT_TRUE(nestedDone);
    EXPECT_EQ(controller, nullptr);
    EXPECT_GE(quits, 1);
    EXPECT_TRUE(form->Terminated());
}

TEST_F(FaxClientFormTest, SendFaxExMessagePassesTheResultThrough)
{
    controller->SetTiffSupport(false);
    // With no job file the result is -1. After a valid job it is 1 with one fax sent. With an
    // attachment that does not exist it is -1000, and nothing more is sent.
    EXPECT_EQ(message("WM_QUORVANE_SEND_FAX_EX"), -1); // no job file
    TFaxEx job;
    job.FaxNumbers = "0301234";
    job.ReceiverName = "R";
    ASSERT_TRUE(job.SaveFaxExToFile(TFaxEx::JobFilePath(work)));
    EXPECT_EQ(message("WM_QUORVANE_SEND_FAX_EX"), 1);
    EXPECT_EQ(factory->state.sent.size(), 1);
    job.Attachments = work + "missing.doc";
    ASSERT_TRUE(job.SaveFaxExToFile(TFaxEx::JobFilePath(work)));
    EXPECT_EQ(message("WM_QUORVANE_SEND_FAX_EX"), -1000);
    EXPECT_EQ(factory->state.sent.size(), 1);
}

// The tray's Close ends the client only once every open fax agreed to close: a fax holding
// unsent work asks, going back to it keeps the client; an empty fax closes at once.
TEST_F(FaxClientFormTest, TrayCloseAsksAFilledFaxFirst)
{
    // English texts are needed because the close action is found by text 4 and the question by
    // text 90660.
    ASSERT_TRUE(LoadEnglishTexts());
    qvtest::FakeDialogPresenter presenter;
    TScopedDialogPresenter presenterScope(&presenter);
    qvtest::FakeComposeHost host;
    host.workFolder = work;
    qvtest::FakeTransport transport(SMTPConnection);
    // Opens a fax window registered with the controller; a filled one gets "Offer" typed into its
    // subject, so it holds unsent work.
    const auto openFax = [&](bool filled) {
        auto *fax = new TFaxForm(host);
        fax->NewFax(&transport, false, false);
        controller->FormCollection().AddFaxForm(fax);
        fax->show();
        if (filled) {
            auto *subject = fax->findChild<QLineEdit *>("TxtSubject");
            subject->setFocus();
            QTest::keyClicks(subject, "Offer");
        }
        return QPointer<TFaxForm>(fax);
    };
    // Close is the last action of the menu. Flushing deferred deletes after triggering it lets
    // closed faxes be destroyed, so their guards read null.
    const auto trayClose = [&] {
        QAction *close = form->TrayMenu()->actions().constLast();
        ASSERT_EQ(close->text(), GetLanguageText(4));
        close->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    QPointer<TFaxForm> empty = openFax(false);
    QPointer<TFaxForm> filled = openFax(true);
    // Answering No to the one question keeps the filled fax, the controller and the client, and
    // must leave new actions unlocked.
    presenter.answer = mrNo; // back to the fax
    trayClose();
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].text, GetLanguageText(90660));
    EXPECT_TRUE(empty.isNull() || !empty->isVisible()) << "an empty fax closes without a question";
    ASSERT_FALSE(filled.isNull());
    EXPECT_TRUE(filled->isVisible());
    EXPECT_NE(controller, nullptr);
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(form->LockNewAction());

    // The second close asks again, discards the fax, frees the controller and quits once.
    presenter.answer = mrYes; // discard
    trayClose();
    EXPECT_EQ(presenter.shown.size(), 2);
    EXPECT_TRUE(filled.isNull() || !filled->isVisible());
    EXPECT_EQ(controller, nullptr);
    EXPECT_EQ(quits, 1);
    // The guarded deletes cover a fax that was only hidden rather than destroyed; deleting a null
    // pointer does nothing.
    delete filled.data();
    delete empty.data();
}
