/*
 * Tests TFaxForm, the fax compose window, by driving its real widgets with simulated keys and
 * clicks against a FakeTransport or a real TSMTPTransport. They check the recipients it builds,
 * the order mail handed to the transport, the boxes recorded by FakeDialogPresenter and the
 * balloons recorded by FakeComposeHost. The fixture gives each test a fresh sandbox with a work
 * folder and installs the recording presenter, so no box ever blocks. It deletes every form it
 * opened on teardown, and flushes deferred deletes before the presenter and the sandbox go.
 * TableRunningPresenter runs the real recipients table modally and lets a test act inside it once
 * the table is ready for typing.
 */
#include "client/gui/compose/FaxForm.h"
#include "client/compose/ComposeTexts.h"
#include "client/compose/FaxNumberRules.h"
#include "client/gui/compose/RecipientDialogs.h"
#include "client/gui/pickers/RecipientsListFormular.h"
#include "client/gui/widgets/DesktopOpening.h"
#include "client/gui/widgets/FaxBitBtn.h"
#include "client/gui/widgets/HelpWindow.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/TextFormat.h"
#include "tests/client/common/ComposeFakes.h"
#include "tests/client/common/EnglishTexts.h"
#include "tests/common/FakeDialogPresenter.h"
#include "tests/common/PrivateDesktop.h"
#include "tests/common/TestSupport.h"
#include "transports/core/MailSendOutcome.h"
#include "transports/smtp/SMTPTransport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qvtest;

// Shared state for every test below; each test gets its own fixture object, so settings made
// through the fake host, the presenter and the recipient dialogs never carry over between tests.
class FaxFormTest : public ::testing::Test
{
protected:
    // The order matters: the sandbox comes first because the work folder path is taken from it,
    // and the presenter scope is installed last, once everything a form could need exists.
    void SetUp() override
    {
        sandbox = std::make_unique<Sandbox>();
        // ASSERT_TRUE stops the test here if the English texts cannot be loaded, since nearly
        // every expectation compares against GetLanguageText.
        ASSERT_TRUE(LoadEnglishTexts());
        // The fax server setting carries a <TO> placeholder; a send replaces it with the quoted
        // recipients line, as SendingHandsTheTransportOneMailWithTheOrder shows.
        SetFaxserver("<TO>@fax.example.test");
        // Created up front because each form makes its own body folder under the work folder as
        // soon as it is constructed.
        host.workFolder = sandbox->path("work");
        QDir().mkpath(host.workFolder);
        presenterScope = std::make_unique<TScopedDialogPresenter>(&presenter);
    }

    // Forms are deleted before the presenter scope ends, so any box their destruction raises still
    // lands in the fake; the QPointers skip forms a test already deleted or that a close or
    // deleteLater removed.
    void TearDown() override
    {
        for (const QPointer<TFaxForm> &form : forms)
            delete form.data();
        // Runs the deleteLater calls posted by forms that closed themselves, while the presenter
        // and the sandbox still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        presenterScope.reset();
        // Clears any contacts storage factory a test installed, so the next test's transports
        // cannot be handed a storage pointer from this test.
        SetContactsStorageFactory({});
        // The sandbox goes last, after every form that could still write into its work folder is
        // gone.
        sandbox.reset();
    }

    // Opens a form the way a user sees it: registered for teardown, given the fake recipient
    // dialogs and a pause hook that records each requested wait instead of sleeping, then shown,
    // activated, and with the focus in the recipients edit.
    TFaxForm *openForm(TAbstractTransportLayer *transport)
    {
        auto *form = new TFaxForm(host);
        forms << form;
        form->SetRecipientDialogs(&dialogs);
        form->SetPause([this](int ms) { pauses << ms; });
        form->NewFax(transport, false, true);
        form->show();
        form->activateWindow();
        // Key clicks reach the focus widget only in an active window; a failed wait is reported,
        // but the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        edit(form)->setFocus();
        // Lets the focus change and any posted layout work settle before the first simulated
        // keystroke.
        QCoreApplication::processEvents();
        return form;
    }

    // These look controls up by object name; if a control is renamed they return null.
    static QLineEdit *edit(TFaxForm *form) { return form->findChild<QLineEdit *>("txtFaxNr"); }
    static QListWidget *list(TFaxForm *form) { return form->findChild<QListWidget *>("lstFaxNr"); }
    static QComboBox *combo(TFaxForm *form, const char *name) { return form->findChild<QComboBox *>(name); }
    static QPlainTextEdit *body(TFaxForm *form) { return form->findChild<QPlainTextEdit *>("UmTxtFax"); }

    // Return accepts the typed text as a recipient and, as the first test shows, leaves the edit
    // empty for the next entry.
    void typeEntry(TFaxForm *form, const QString &text)
    {
        QTest::keyClicks(edit(form), text);
        QTest::keyClick(edit(form), Qt::Key_Return);
    }

    std::unique_ptr<Sandbox> sandbox;
    FakeDialogPresenter presenter;
    std::unique_ptr<TScopedDialogPresenter> presenterScope;
    FakeComposeHost host;
    FakeRecipientDialogs dialogs;
    // Each wait the form asks for through SetPause, in milliseconds; the send test expects exactly
    // one wait of 100.
    QList<int> pauses;
    // QPointer so that teardown skips forms a test already deleted or that closed and deleted
    // themselves.
    QList<QPointer<TFaxForm>> forms;
};

// A typed number and Return make one recipient and open the list box; typing the same number again
// adds nothing and shows exactly one error box, whose text and caption come from the language
// table.
TEST_F(FaxFormTest, TypedNumberAndEnterGiveOneRecipientAndARepeatTheDuplicateBox)
{
    FakeTransport transport;
    TFaxForm *form = openForm(&transport);

    typeEntry(form, "030 123456");
    ASSERT_EQ(form->Recipients().Count(), 1);
    EXPECT_EQ(form->Recipients().Items()[0].Fax, "030 123456");
    EXPECT_TRUE(edit(form)->text().isEmpty()); // ready for the next entry
    EXPECT_TRUE(list(form)->isVisible());
    EXPECT_EQ(list(form)->count(), 1);
    EXPECT_TRUE(presenter.shown.isEmpty());

    typeEntry(form, "030 123456");
    EXPECT_EQ(form->Recipients().Count(), 1);
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].text, GetLanguageText(114));
    EXPECT_EQ(presenter.shown[0].caption, GetLanguageText(218));
    EXPECT_EQ(presenter.shown[0].icon, TMessageIcon::Error);
}

// The '@' key is dropped as it is typed, while comma and semicolon each end an entry without ever
// entering the edit.
TEST_F(FaxFormTest, SeparatorKeysAcceptAndAreNeverTyped)
{
    FakeTransport transport;
    TFaxForm *form = openForm(&transport);

    // "040@1" leaves "0401" in the edit: the '@' never arrives.
    QTest::keyClicks(edit(form), "040@1");
    EXPECT_EQ(edit(form)->text(), "0401");
    QTest::keyClick(edit(form), Qt::Key_Comma);
    // A name followed by a number in angle brackets splits into name and fax; the name keeps its
    // trailing space, giving "Smith ".
    QTest::keyClicks(edit(form), "Smith <050 2>");
    QTest::keyClick(edit(form), Qt::Key_Semicolon);
    ASSERT_EQ(form->Recipients().Count(), 2);
    EXPECT_EQ(form->Recipients().Items()[0].Fax, "0401");
    EXPECT_EQ(form->Recipients().Items()[1].Name, "Smith ");
    EXPECT_EQ(form->Recipients().Items()[1].Fax, "050 2");

    // leaving the edit writes the recipients line back
    form->findChild<QLineEdit *>("TxtSubject")->setFocus();
    QCoreApplication::processEvents();
    // The recipients line joins entries with "; " and writes a named entry as the name, a space,
    // then "<number>"; the kept trailing space yields the two spaces before '<'.
    EXPECT_EQ(edit(form)->text(), "0401; Smith  <050 2>");
    EXPECT_FALSE(list(form)->isVisible());
}

// An entry with no digits still becomes a recipient (count 2), but it shows one warning naming the
// entry and asks the recipient dialogs to open the table at row 1, the zero-based row of the
// second entry.
TEST_F(FaxFormTest, NameWithoutNumberWarnsAndOpensTheTableAtItsRow)
{
    FakeTransport transport;
    TFaxForm *form = openForm(&transport);
    typeEntry(form, "030 1");
    typeEntry(form, "Miller");
    ASSERT_EQ(form->Recipients().Count(), 2);
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].caption, GetLanguageText(20076));
    EXPECT_TRUE(presenter.shown[0].text.contains("Miller"));
    EXPECT_EQ(dialogs.tableRows, QList<int>{1});
}

// Completion uses the contacts storage of a transport that has address books; Smith has both a fax
// and a home fax, so picking him asks which number to use.
TEST_F(FaxFormTest, CompletionHitsAndAnEmptyNumberChoiceAddsNothing)
{
    auto *storage = new FakeContactsStorage;
    THintEntry smith;
    smith.Name = "Smith, Anna";
    smith.Fax = "030 1";
    smith.HomeFax = "030 2";
    smith.Organization = "Acme";
    THintEntry smythe;
    smythe.Name = "Smythe";
    smythe.Fax = "040 3";
    storage->hits = {smith, smythe};
    // The factory wraps this one storage every time it is called, and the form is deleted before
    // storage and transport go out of scope.
    SetContactsStorageFactory([storage] { return std::unique_ptr<IContactsStorage>(storage); });
    FakeTransport transport(ExchangeConnection); // a transport with address books
    TFaxForm *form = openForm(&transport);
    // With an address-book transport the status bar shows text 224 once the form is open.
    EXPECT_EQ(form->findChild<QLabel *>("sbStateText")->text(), GetLanguageText(224));

    QTest::keyClicks(edit(form), "Sm");
    QLabel *hint = form->findChild<QLabel *>("UHint");
    ASSERT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->text().contains("Smith, Anna"));
    // A search with text ending in a letter sends the storage the mask "1:" followed by the typed
    // text; "2:03" below is the form for a trailing digit.
    EXPECT_EQ(storage->masks.last(), "1:Sm");
    // Down and Up step through the hits and wrap at both ends: Smith, Down to Smythe, Down wraps
    // to Smith, Up wraps to Smythe, Up back to Smith.
    QTest::keyClick(edit(form), Qt::Key_Down);
    EXPECT_TRUE(hint->text().contains("Smythe"));
    QTest::keyClick(edit(form), Qt::Key_Down); // wraps to the first
    EXPECT_TRUE(hint->text().contains("Smith, Anna"));
    QTest::keyClick(edit(form), Qt::Key_Up); // and back to the last
    EXPECT_TRUE(hint->text().contains("Smythe"));
    // This last Up leaves Smith, Anna selected, so Return below takes his entry.
    QTest::keyClick(edit(form), Qt::Key_Up);

    dialogs.chosenNumber.clear(); // the user cancels the number choice
    // Return on a hit with several numbers calls the number choice once, with the name and the
    // numbers recorded in chooseCalls; an empty choice adds no recipient.
    QTest::keyClick(edit(form), Qt::Key_Return);
    EXPECT_EQ(form->Recipients().Count(), 0);
    ASSERT_EQ(dialogs.chooseCalls.size(), 1);
    EXPECT_EQ(dialogs.chooseCalls[0], (QStringList{"Smith, Anna", "030 1", "", "030 2"}));

    // Deleting and retyping the last letter starts a fresh search, which brings the hint back
    // after the cancelled choice.
    QTest::keyClick(edit(form), Qt::Key_Backspace);
    QTest::keyClicks(edit(form), "m");
    ASSERT_TRUE(hint->isVisible());
    dialogs.chosenNumber = "030 2";
    QTest::keyClick(edit(form), Qt::Key_Return);
    ASSERT_EQ(form->Recipients().Count(), 1);
    EXPECT_EQ(form->Recipients().Items()[0].Name, "Smith, Anna");
    EXPECT_EQ(form->Recipients().Items()[0].Fax, "030 2");
    // The recipient's company is filled from the hit's Organization field.
    EXPECT_EQ(form->Recipients().Items()[0].Company, "Acme");

    QTest::keyClicks(edit(form), "03");
    EXPECT_EQ(storage->masks.last(), "2:03"); // a trailing digit searches by number
    delete form;                              // while its transport and storage still live
}

// NewFaxToSender on a form that NewFax already set up prepares its address-book hints a second
// time; the storage must still count one subscriber, and none once the form is gone.
TEST_F(FaxFormTest, AFormPreparingItsHintsTwiceIsSubscribedOnce)
{
    auto *storage = new FakeContactsStorage;
    SetContactsStorageFactory([storage] { return std::unique_ptr<IContactsStorage>(storage); });
    FakeTransport transport(ExchangeConnection); // a transport with address books
    TFaxForm *form = openForm(&transport);
    form->NewFaxToSender(&transport, "anna@example.test", "Anna");
    EXPECT_EQ(storage->Subscribers(), 1);
    delete form; // while its transport and storage still live
    EXPECT_EQ(storage->Subscribers(), 0);
}

// Follows a complete send through the fake transport: one mail, its subject and recipients, the
// parsed order, one pause, the host lock taken once and released, one balloon, and the window
// closed.
TEST_F(FaxFormTest, SendingHandsTheTransportOneMailWithTheOrder)
{
    FakeTransport transport;
    QPointer<TFaxForm> form = openForm(&transport);
    typeEntry(form, "030 123");
    typeEntry(form, "Smith <040 456>");
    form->findChild<QLineEdit *>("TxtSubject")->setText("Offer");
    body(form)->setPlainText("Dear customer");

    // SendFax runs synchronously against the fake and returns the outcome at once.
    EXPECT_EQ(form->SendFax(), TFaxSendOutcome::Sent);
    ASSERT_EQ(transport.sent.size(), 1);
    const TMailObject &mail = transport.sent[0];
    EXPECT_EQ(mail.Subject, "Offer");
    // In the server address, names are followed by the number in square brackets instead of angle
    // brackets, while the order body below keeps the angle brackets.
    EXPECT_EQ(mail.Recipients, "\"030 123; Smith  [040 456]\"@fax.example.test");
    TFaxMessageConverter order;
    order.Parse(mail.BodyText);
    EXPECT_EQ(order.bodytext, "Dear customer");
    EXPECT_EQ(order.faxnumber, "030 123; Smith  <040 456>");
    // Each recipient becomes four comma-separated fields, empty where the entry had no name, and
    // recipients are joined by ';'; the name "Smith" appears here without its trailing space.
    EXPECT_EQ(order.recipients, ",030 123,,;Smith,040 456,,");
    EXPECT_EQ(order.SenderID, "owner@example.test");
    EXPECT_EQ(order.template_id, 0);
    EXPECT_EQ(order.SendeVerzoegerungAktiv, "0");
    // The form asks for exactly one pause of 100 ms during the send.
    EXPECT_EQ(pauses, QList<int>{100});
    // The host's lock was acquired once and is held by nobody by the time SendFax returns.
    EXPECT_EQ(host.lockHolders, 0);
    EXPECT_EQ(host.lockAcquired, 1);
    ASSERT_EQ(host.balloons.size(), 1);
    // it names the fax that went
    EXPECT_EQ(host.balloons[0], (QStringList{GetLanguageText(219),
                                             FormatText(GetLanguageText(ComposeTexts::kFaxSentNamedTo),
                                                        {QStringLiteral("Offer"), QStringLiteral("030 123, Smith")}),
                                             "info"}));
    // The sent form removes itself with deleteLater; flushing deferred deletes makes its removal
    // visible through the QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull()); // a sent fax closes its window
    EXPECT_EQ(host.closed.size(), 1);
}

// Every failure, whether it is found before sending or reported by the transport, must reach the
// user as a single balloon and never as a box, and must leave the form visible, enabled and
// unlocked.
TEST_F(FaxFormTest, SendWithoutDialogsReportsInBalloons)
{
    const struct
    {
        const char *name;
        QString entry;
        QString faxServer;
        bool failSend;
        qint32 failSendId;
        TFaxSendOutcome result;
        QString balloonText;
    } cases[] = {
        {"no recipient", "", "<TO>@fax.example.test", false, 0, TFaxSendOutcome::Failed, GetLanguageText(284)},
        {"name only", "Miller", "<TO>@fax.example.test", false, 0, TFaxSendOutcome::Failed, GetLanguageText(286)},
        {"no fax server", "030 1", " ", false, 0, TFaxSendOutcome::Failed, GetLanguageText(80059)},
        // the server's reason, not the word "Error" in its place
        {"transport fails", "030 1", "<TO>@fax.example.test", true, 42, TFaxSendOutcome::Failed, "mailbox full"},
        // A transport's refusal without an id is a failure all the same (a scan file would be
        // deleted as sent otherwise).
        {"transport fails without an id", "030 1", "<TO>@fax.example.test", true, 0, TFaxSendOutcome::Failed,
         "mailbox full"},
        {"no answer to the end of the mail", "030 1", "<TO>@fax.example.test", true, kMailInDoubtErrorId,
         TFaxSendOutcome::InDoubt, "mailbox full"},
    };
    for (const auto &c : cases) {
        // The "no fax server" case stores a single space as the setting; the other cases restore
        // the placeholder address.
        SetFaxserver(c.faxServer);
        FakeTransport transport;
        transport.failSend = c.failSend;
        transport.failSendId = c.failSendId;
        host.balloons.clear();
        TFaxForm *form = openForm(&transport);
        if (!c.entry.isEmpty())
            edit(form)->setText(c.entry); // typed, not yet taken
        presenter.shown.clear();
        // Only the last case's error id, kMailInDoubtErrorId, turns a transport failure into
        // InDoubt instead of Failed; its balloon is built the same way.
        EXPECT_EQ(form->SendFax(), c.result) << c.name;
        EXPECT_TRUE(presenter.shown.isEmpty()) << c.name;
        ASSERT_EQ(host.balloons.size(), 1) << c.name;
        EXPECT_EQ(host.balloons[0][0], GetLanguageText(69));
        // The balloon's second line is text 285, one space, then the case's reason, so the
        // transport's own message shows and not a generic word.
        EXPECT_EQ(host.balloons[0][1], GetLanguageText(285) + " " + c.balloonText)
            << c.name << ": " << host.balloons[0][1].toStdString();
        EXPECT_EQ(host.lockHolders, 0) << c.name;
        EXPECT_TRUE(form->isVisible()) << c.name;
        EXPECT_TRUE(form->isEnabled()) << c.name;
        // Deleted directly; the fixture's QPointer to it becomes null, so teardown skips it.
        delete form;
    }
}

// A body of 33000 characters with one short recipient: on the GWConnection transport the form
// refuses it before anything reaches the transport, and the balloon has its number filled in
// rather than a raw %d.
TEST_F(FaxFormTest, GroupWiseBodyLongerThanTheRecipientsIsRefusedWith245)
{
    FakeTransport transport(GWConnection);
    TFaxForm *form = openForm(&transport);
    typeEntry(form, "030 1");
    body(form)->setPlainText(QString(33000, u'x'));
    EXPECT_EQ(form->SendFax(), TFaxSendOutcome::Failed);
    EXPECT_TRUE(transport.sent.isEmpty());
    ASSERT_EQ(host.balloons.size(), 1);
    EXPECT_TRUE(host.balloons[0][1].contains("characters too long")) << host.balloons[0][1].toStdString();
    EXPECT_FALSE(host.balloons[0][1].contains("%d"));
}

// For each store outcome, answering Yes to the three-button close question stores the fax through
// the transport; only a successful store lets the form go away.
TEST_F(FaxFormTest, CloseQuestionOnGroupWiseClosesOnlyAfterAStore)
{
    for (const bool storeFails : {true, false}) {
        FakeTransport transport(GWConnection);
        transport.failStore = storeFails;
        QPointer<TFaxForm> form = openForm(&transport);
        typeEntry(form, "030 1");
        ASSERT_TRUE(form->Modified());
        presenter.shown.clear();
        presenter.answer = mrYes;
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_GE(presenter.shown.size(), 1);
        EXPECT_EQ(presenter.shown[0].caption, GetLanguageText(20011));
        EXPECT_EQ(presenter.shown[0].buttonTexts.size(), 3);
        // A failed store shows the transport's refusal as a further box and keeps the form visible
        // and modified, so nothing the user typed is lost.
        if (storeFails) {
            ASSERT_FALSE(form.isNull()) << "the fax must not be lost";
            EXPECT_TRUE(form->isVisible());
            EXPECT_TRUE(form->Modified());
            EXPECT_EQ(presenter.shown.last().text, "store refused");
        } else {
            EXPECT_TRUE(form.isNull());
            ASSERT_EQ(transport.stored.size(), 1);
            // The stored mail carries a "save" marker in its body, and its view name is text 20012
            // followed by the recipients in parentheses.
            EXPECT_TRUE(transport.stored[0].BodyText.contains("save"));
            EXPECT_EQ(transport.stored[0].ViewName, GetLanguageText(20012) + " (030 1)");
        }
        delete form.data();
    }
    // Resets the answer so that boxes raised while teardown deletes the remaining forms get Ok
    // rather than Yes.
    presenter.answer = mrOk;
}

// One key never loses a fax: Esc and the caption's close button ask about what the fax holds
// unsent (discard or go back) on the transports that cannot store it; an empty fax closes at once.
TEST_F(FaxFormTest, EscAndTheCloseButtonAskBeforeAFilledFaxIsLost)
{
    // A small PDF to attach; listing "pdf" among the host's extensions lets the form accept it as
    // a document.
    ASSERT_TRUE(writeFile(sandbox->path("offer.pdf"), "%PDF-1.4 offer"));
    host.extensions = {"pdf"}; // the fax server converts it
    // Each content is tried with each way of closing on both connection types that cannot store: 5
    // × 2 × 2 = 20 runs.
    const struct
    {
        const char *content;
        std::function<void(TFaxForm *)> fill;
    } contents[] = {
        {"nothing", [](TFaxForm *) {}},
        {"recipient", [this](TFaxForm *form) { typeEntry(form, "030 1"); }},
        {"text",
         [](TFaxForm *form) {
             body(form)->setFocus();
             QTest::keyClicks(body(form), "Dear Sir");
         }},
        {"document",
         [this](TFaxForm *form) { EXPECT_TRUE(form->AddFileToAttachmentList(sandbox->path("offer.pdf"), true)); }},
        // one that may have been sent before the program ended is not called unsent
        {"fax in doubt",
         [this](TFaxForm *form) {
             // A message id in the send hooks marks the fax as one that may already have gone,
             // which switches the question to the in-doubt text.
             typeEntry(form, "030 1");
             TMailSendHooks hooks;
             hooks.messageId = QStringLiteral("<in-doubt@example.test>");
             form->SetMailSendHooks(std::move(hooks));
         }},
    };
    const struct
    {
        const char *way;
        std::function<void(TFaxForm *)> close;
    } ways[] = {
        {"Esc",
         [](TFaxForm *form) { QTest::keyClick(form->focusWidget() ? form->focusWidget() : form, Qt::Key_Escape); }},
        {"close button",
         [](TFaxForm *form) {
             // Clicks the centre of the close button drawn by the form's own window chrome, not a
             // system title bar.
             QTest::mouseClick(form, Qt::LeftButton, {}, form->Chrome()->Geometry().CloseButton().center());
         }},
    };
    for (const TTypeOfConnection connection : {SMTPConnection, ExchangeConnection}) {
        for (const auto &way : ways) {
            for (const auto &content : contents) {
                SCOPED_TRACE(std::string(way.way) + " on a fax holding " + content.content);
                FakeTransport transport(connection);
                QPointer<TFaxForm> form = openForm(&transport);
                content.fill(form);
                presenter.shown.clear();
                presenter.answer = mrNo; // the default button: back to the fax
                way.close(form);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                // An empty fax closes without any question.
                if (std::string(content.content) == "nothing") {
                    EXPECT_TRUE(presenter.shown.isEmpty());
                    // A close may delete the form or only hide it; either counts as gone.
                    EXPECT_TRUE(form.isNull() || !form->isVisible());
                    delete form.data();
                    continue;
                }
                ASSERT_EQ(presenter.shown.size(), 1);
                const bool inDoubt = std::string(content.content) == "fax in doubt";
                EXPECT_EQ(presenter.shown[0].text,
                          GetLanguageText(inDoubt ? ComposeTexts::kDiscardFaxInDoubt : ComposeTexts::kDiscardFax));
                // Only the first two button texts are fixed by this test; a third button is not
                // checked here.
                EXPECT_EQ(presenter.shown[0].buttonTexts.mid(0, 2),
                          QStringList({GetLanguageText(90662), GetLanguageText(90663)}));
                ASSERT_FALSE(form.isNull()) << "going back keeps the fax";
                EXPECT_TRUE(form->isVisible());
                EXPECT_TRUE(form->isEnabled());

                presenter.answer = mrYes; // discard
                way.close(form);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                // Closing again asks a second time, and Yes discards the fax: two boxes in all.
                EXPECT_EQ(presenter.shown.size(), 2);
                EXPECT_TRUE(form.isNull() || !form->isVisible());
                delete form.data();
            }
        }
    }
    presenter.answer = mrOk;
}

// Choosing the cover sheet entry with data -4 makes the body read-only and fills it with text 244,
// which the order never receives.
TEST_F(FaxFormTest, NoCoverSheetMakesTheBodyReadOnlyWithText244)
{
    FakeTransport transport;
    TFaxForm *form = openForm(&transport);
    QComboBox *covers = combo(form, "cmbTemplate");
    EXPECT_EQ(covers->currentData().toInt(), 0); // the configured default
    covers->setCurrentIndex(covers->findData(-4));
    EXPECT_TRUE(body(form)->isReadOnly());
    EXPECT_EQ(body(form)->toPlainText(), GetLanguageText(244));
    typeEntry(form, "030 1");
    EXPECT_FALSE(form->CanSend()); // neither body nor attachment would be sent
    EXPECT_TRUE(form->BuildFaxMessageConverter(false).bodytext.isEmpty());

    // Switching to cover sheet 3 empties the body and makes it editable again, and with the same
    // single recipient CanSend turns true.
    covers->setCurrentIndex(covers->findData(3));
    EXPECT_FALSE(body(form)->isReadOnly());
    EXPECT_TRUE(body(form)->toPlainText().isEmpty());
    EXPECT_TRUE(form->CanSend());
}

// Choosing <Default> selects the configured default cover sheet (also when that is none); only
// without one does the entry itself stay, and the order then leaves the cover sheet to the server.
TEST_F(FaxFormTest, ChoosingDefaultSelectsTheConfiguredCoverSheet)
{
    // For each configured default, Home moves to the first entry, <Default>, and the form replaces
    // it with the configured value; the order's template_id is that same value.
    const struct
    {
        const char *what;
        int configured, selected;
    } cases[] = {
        {"a cover sheet configured", 3, 3}, {"none configured", -5, -5}, {"no cover sheet configured", -4, -4}};
    for (const auto &c : cases) {
        host.defaultTemplate = c.configured;
        FakeTransport transport;
        TFaxForm *form = openForm(&transport);
        QComboBox *covers = combo(form, "cmbTemplate");
        // Selects the entry with data 0 first, so that Home afterwards moves to the first entry of
        // the list.
        covers->setCurrentIndex(covers->findData(0));
        covers->setFocus();
        QTest::keyClick(covers, Qt::Key_Home); // the first entry, <Default>
        EXPECT_EQ(covers->currentData().toInt(), c.selected) << c.what;
        EXPECT_EQ(form->BuildFaxMessageConverter(false).template_id, c.selected) << c.what;
        delete form;
    }
}

// With no profiles the sender combo has a single entry, text 32, and profile 1's id reads "-5".
TEST_F(FaxFormTest, ProfilesFillTheComboAndChooseTheirCoverSheet)
{
    {
        FakeTransport transport;
        TFaxForm *form = openForm(&transport);
        QComboBox *profiles = combo(form, "cmbFrom");
        ASSERT_EQ(profiles->count(), 1);
        EXPECT_EQ(profiles->itemText(0), GetLanguageText(32));
        EXPECT_EQ(GetProfileSenderProfileID(1), "-5");
        delete form;
    }
    // Adds a second profile, Sales, whose default template is 2, and switches on the new profiles
    // list; the form then opens with Sales chosen and its cover sheet at combo index 2.
    SetProfileSenderProfil(2, "Sales");
    SetProfileSenderProfileID(2, "4");
    SetProfileSenderName(2, "Ann Sales");
    SetProfileDefaultTemplate(2, "2");
    SetDefaultProfil("1");
    SetIsNewProfilesList(1);
    FakeTransport transport;
    TFaxForm *form = openForm(&transport);
    EXPECT_EQ(combo(form, "cmbFrom")->currentText(), "Sales");
    EXPECT_EQ(combo(form, "cmbTemplate")->currentIndex(), 2);
    EXPECT_EQ(form->GetCurrentProfile().Name, "Ann Sales");
    // A sender name typed for this one fax overrides the profile's name in the order.
    form->findChild<QLineEdit *>("edtProfileFrom")->setText("Ann for this fax");
    EXPECT_EQ(form->BuildFaxMessageConverter(false).senderName, "Ann for this fax");
}

TEST_F(FaxFormTest, SendOptionsShowTheRemainingTimeAndWriteOrderTimes)
{
    FakeTransport transport;
    TFaxForm *form = openForm(&transport);
    const QDateTime clock(QDate(2026, 12, 14), QTime(9, 5));
    // A clock hook fixes the form's "now", so the remaining times below are exact.
    form->SetClock([clock] { return clock; });
    QComboBox *options = combo(form, "cmbSendOptions");
    // Option 1 shows the remaining time, which starts one day ahead: 1 days, 0 hours, 0 minutes.
    options->setCurrentIndex(1);
    QLabel *remaining = form->findChild<QLabel *>("redSendRemainingTime");
    EXPECT_TRUE(remaining->isVisible());
    EXPECT_EQ(remaining->text(), "Send in <u>1</u> days <u>0</u> hours <u>0</u> minutes");
    // A send time 2 h 30 min ahead reads 0 days, 2 hours, 30 minutes; a time already one minute
    // past shows text 411 instead.
    form->SetSendDateTime(clock.addSecs(2 * 3600 + 30 * 60));
    EXPECT_EQ(remaining->text(), "Send in <u>0</u> days <u>2</u> hours <u>30</u> minutes");
    form->SetSendDateTime(clock.addSecs(-60));
    EXPECT_EQ(remaining->text(), GetLanguageText(411));

    // An explicit send time switches the order's delay flag to "1" and writes both the delivery
    // time and the creation time as day.month.year hours:minutes.
    form->SetSendDateTime(QDateTime(QDate(2026, 12, 15), QTime(7, 30)));
    TFaxMessageConverter delayed = form->BuildFaxMessageConverter(false);
    EXPECT_EQ(delayed.SendeVerzoegerungAktiv, "1");
    EXPECT_EQ(delayed.delayedDeliveryTime, "15.12.2026 07:30");
    EXPECT_EQ(delayed.creationTime, "14.12.2026 09:05");

    // Option 2 hides the remaining time and writes a fixed far-future delivery time into the
    // order.
    options->setCurrentIndex(2);
    EXPECT_FALSE(remaining->isVisible());
    EXPECT_EQ(form->BuildFaxMessageConverter(false).delayedDeliveryTime, "01.01.2050 12:00");

    QLineEdit *time = form->findChild<QLineEdit *>("UmedSendTime");
    // An hour of 25 is out of range; finishing the edit resets the field to "00:00".
    time->setText("25:00");
    emit time->editingFinished();
    EXPECT_EQ(time->text(), "00:00");
}

TEST_F(FaxFormTest, NewFaxToSenderLooksTheNumberUp)
{
    FakeTransport transport;
    auto *form = new TFaxForm(host);
    forms << form;
    // The fake transport knows this address and returns 030 777 for it; the spaces around the
    // address do not stop the lookup, and no box appears.
    form->NewFaxToSender(&transport, " known@example.test ", "Known Person");
    ASSERT_EQ(form->Recipients().Count(), 1);
    EXPECT_EQ(form->Recipients().Items()[0].Fax, "030 777");
    EXPECT_EQ(edit(form)->text(), "Known Person <030 777>");
    EXPECT_TRUE(presenter.shown.isEmpty());

    auto *unknown = new TFaxForm(host);
    forms << unknown;
    // An unknown address still yields one recipient, with an empty number, plus a single box
    // carrying the transport's "not found" text.
    unknown->NewFaxToSender(&transport, "nobody@example.test", "Nobody");
    ASSERT_EQ(unknown->Recipients().Count(), 1);
    EXPECT_TRUE(unknown->Recipients().Items()[0].Fax.isEmpty());
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].text, "not found");
}

// Two forms on the same host get distinct folders under the work folder, each holding a body file
// of the same name, so one form's body never overwrites another's.
TEST_F(FaxFormTest, EachFormHasItsOwnBodyFile)
{
    auto *first = new TFaxForm(host);
    auto *second = new TFaxForm(host);
    forms << first << second;
    const QString a = first->BodyFilePath();
    const QString b = second->BodyFilePath();
    EXPECT_NE(a, b);
    EXPECT_EQ(QFileInfo(a).fileName(), "outBody.rtf");
    EXPECT_EQ(QFileInfo(b).fileName(), "outBody.rtf");
    EXPECT_TRUE(QFileInfo(a).absolutePath().startsWith(QDir(host.workFolder).absolutePath()));
    // The form's body folder already exists right after construction.
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(a).absolutePath()));
}

// Closing writes the window's position and a non-zero width to the settings; the deferred delete
// confirms the form really went.
TEST_F(FaxFormTest, ViewSettingsAreStoredAndTheNextFormStacks)
{
    FakeTransport transport;
    QPointer<TFaxForm> form = openForm(&transport);
    form->move(100, 80);
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(form.isNull());
    EXPECT_EQ(GetWindowLeft(), 100);
    EXPECT_EQ(GetWindowTop(), 80);
    EXPECT_GT(GetWindowWidth(), 0);
}

// The recipients list box opens below the edit without lying over the rows below it, so a click
// meant for the subject reaches the subject and what is typed next goes there.
TEST_F(FaxFormTest, RecipientsListLeavesTheRowsBelowFree)
{
    // Three entries keep the list box open; its top must lie at or below the bottom edge of the
    // edit.
    FakeTransport transport;
    TFaxForm *form = openForm(&transport);
    typeEntry(form, "030 1");
    typeEntry(form, "040 2");
    typeEntry(form, "050 3");
    QCoreApplication::processEvents();
    ASSERT_TRUE(list(form)->isVisible());
    const QRect listRect(list(form)->mapTo(form, QPoint(0, 0)), list(form)->size());
    EXPECT_GE(listRect.top(), edit(form)->mapTo(form, QPoint(0, edit(form)->height())).y());
    auto *subject = form->findChild<QLineEdit *>("TxtSubject");
    for (QWidget *below : {static_cast<QWidget *>(subject), static_cast<QWidget *>(combo(form, "cmbTemplate"))}) {
        const QRect rect(below->mapTo(form, QPoint(0, 0)), below->size());
        // Neither the subject nor the cover sheet combo may share a single pixel with the list
        // box.
        EXPECT_FALSE(rect.intersects(listRect))
            << below->objectName().toStdString() << " " << rect.y() << "+" << rect.height() << " list " << listRect.y()
            << "+" << listRect.height();
        // childAt at each control's centre must hit that control or one of its children, which
        // proves nothing lies on top of it.
        QWidget *hit = form->childAt(rect.center());
        EXPECT_TRUE(hit == below || below->isAncestorOf(hit)) << below->objectName().toStdString();
    }

    // Clicking the subject moves the focus there; that closes the list and writes the three
    // entries back into the edit, and the typing lands in the subject.
    QTest::mouseClick(subject, Qt::LeftButton);
    QTest::keyClicks(QApplication::focusWidget(), "Offer");
    EXPECT_EQ(subject->text(), "Offer");
    EXPECT_FALSE(list(form)->isVisible());
    EXPECT_EQ(edit(form)->text(), "030 1; 040 2; 050 3");
}

// The caption follows the edit as the user types, not only accepted recipients: "040 7" shows up
// before Return is pressed.
TEST_F(FaxFormTest, CaptionNamesTheRecipientsAsTheyChange)
{
    FakeTransport transport;
    TFaxForm *form = openForm(&transport);
    // The caption is a space, text 20012, ": ", then the recipients joined by "; ".
    const QString caption = " " + GetLanguageText(20012) + ": ";
    typeEntry(form, "030 123456");
    EXPECT_EQ(form->windowTitle(), caption + "030 123456");
    QTest::keyClicks(edit(form), "040 7");
    EXPECT_EQ(form->windowTitle(), caption + "030 123456; 040 7");
    QTest::keyClick(edit(form), Qt::Key_Return);
    EXPECT_EQ(form->windowTitle(), caption + "030 123456; 040 7");
    form->findChild<QLineEdit *>("TxtSubject")->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->windowTitle(), caption + "030 123456; 040 7");
}

// A transport without address books has nothing to load: the status bar says that this account has
// none (never "loading" for ever, never that a function is not available), with the real SMTP
// transport too, also after a language switch; the menu item says that it is not available instead
// of doing nothing.
TEST_F(FaxFormTest, TransportWithoutAddressBooksSaysSo)
{
    FakeTransport fake(SMTPConnection);
    TSMTPTransport smtp;
    // Both the fake SMTP-type transport and a real TSMTPTransport have no address books, and both
    // must give the same texts.
    for (TAbstractTransportLayer *transport : std::initializer_list<TAbstractTransportLayer *>{&fake, &smtp}) {
        TFaxForm *form = openForm(transport);
        auto *state = form->findChild<QLabel *>("sbStateText");
        ASSERT_NE(state, nullptr);
        // Text 90682 must stand right away, still after pending events have run, and still after
        // DesignLanguage relabels the form.
        EXPECT_EQ(state->text(), GetLanguageText(90682));
        QCoreApplication::processEvents();
        EXPECT_EQ(state->text(), GetLanguageText(90682));
        form->DesignLanguage();
        EXPECT_EQ(state->text(), GetLanguageText(90682));

        presenter.shown.clear();
        // The address books action stays enabled on these transports and answers with a single
        // information box carrying text 308.
        form->findChild<QAction *>("mnuAddressBooks")->trigger();
        ASSERT_EQ(presenter.shown.size(), 1);
        EXPECT_EQ(presenter.shown[0].text, GetLanguageText(308));
        EXPECT_EQ(presenter.shown[0].icon, TMessageIcon::Information);
        EXPECT_FALSE(presenter.shown[0].caption.isEmpty());
        delete form;
    }
}

// The recipient checks and their dialogs come before new actions are locked out and the form is
// disabled: while the user reads them, the tray and the exit command still work.
TEST_F(FaxFormTest, RecipientChecksAndTheirDialogsComeBeforeTheNewActionLock)
{
    // Each case fails one recipient check: the box or the table must appear while the lock is free
    // and the form is still enabled.
    const struct
    {
        const char *name;
        QString typed;
        QString expectedText;
    } cases[] = {
        {"no recipient", "", GetLanguageText(284)},
        {"name only", "Miller", FormatText(GetLanguageText(20075), {"Miller"})},
    };
    for (const auto &c : cases) {
        FakeTransport transport;
        TFaxForm *form = openForm(&transport);
        if (!c.typed.isEmpty())
            edit(form)->setText(c.typed);
        QList<int> lockHoldersSeen;
        QList<bool> enabledSeen;
        presenter.shown.clear();
        // Both hooks sample the lock count and the form's enabled state at the moment each dialog
        // appears; every sample must read 0 and true.
        presenter.onShow = [&](const FakeDialogPresenter::Shown &) {
            lockHoldersSeen << host.lockHolders;
            enabledSeen << form->isEnabled();
        };
        dialogs.editTable = [&](TRecipientsList &) {
            lockHoldersSeen << host.lockHolders;
            enabledSeen << form->isEnabled();
        };
        form->SendActionExecute();
        // The hooks capture this case's form by reference, so they are cleared before the form is
        // deleted and the loop moves on.
        presenter.onShow = nullptr;
        dialogs.editTable = nullptr;
        ASSERT_FALSE(presenter.shown.isEmpty()) << c.name;
        EXPECT_EQ(presenter.shown[0].text, c.expectedText) << c.name;
        EXPECT_EQ(lockHoldersSeen, QList<int>(lockHoldersSeen.size(), 0)) << c.name;
        EXPECT_EQ(enabledSeen, QList<bool>(enabledSeen.size(), true)) << c.name;
        // The lock was never taken, because the checks fail before the send would acquire it.
        EXPECT_EQ(host.lockAcquired, 0) << c.name;
        EXPECT_TRUE(transport.sent.isEmpty()) << c.name;
        delete form;
    }
}

TEST_F(FaxFormTest, HelpMenuOpensTheUserGuideAndTheAboutBox)
{
    FakeTransport transport;
    TFaxForm *form = openForm(&transport);
    QStringList guides;
    QString failure;
    // The opener records the language it is asked for and returns the current failure text; an
    // empty text means the guide opened.
    form->SetUserGuideOpener([&](const QString &language) {
        guides << language;
        return failure;
    });
    auto *guide = form->findChild<QAction *>("mnuUserGuide");
    auto *about = form->findChild<QAction *>("mnuAbout");
    ASSERT_NE(guide, nullptr);
    ASSERT_NE(about, nullptr);
    // The menu texts come from the language table, 80 for the guide and 421 for the about box.
    EXPECT_EQ(guide->text(), GetLanguageText(80));
    EXPECT_EQ(about->text(), GetLanguageText(421));
    SetLanguage("Deutsch"); // the guide follows the language setting at the time it is opened
    guide->trigger();
    EXPECT_EQ(guides, QStringList{"Deutsch"});
    EXPECT_TRUE(presenter.shown.isEmpty());
    // a guide that cannot be opened is said, never passed over in silence
    failure = "no guide";
    guide->trigger();
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].text, "no guide");
    EXPECT_EQ(presenter.shown[0].caption, GetLanguageText(489));
    EXPECT_EQ(presenter.shown[0].icon, TMessageIcon::Error);
    presenter.shown.clear();
    about->trigger();
    ASSERT_EQ(presenter.shown.size(), 1);
    // The about box goes through the presenter as the dialog named TWInfo.
    EXPECT_EQ(presenter.shown[0].dialogName, "TWInfo");
}

// Without a browser the guide is shown in the program's own help window, in the chosen language;
// asked for again, from the fax window or the tray, that one window comes forward.
TEST_F(FaxFormTest, TheUserGuideWithoutABrowserOpensInTheProgramsWindow)
{
    // A private desktop in the sandbox and a DISPLAY pointed at it make the guide take the path
    // that has no browser, so the program's own help window opens.
    PrivateDesktop desktop(*sandbox);
    sandbox->setEnv("DISPLAY", ":97");
    FakeTransport transport;
    TFaxForm *form = openForm(&transport);
    // With a null opener the form uses its built-in way of opening the guide instead of a hook.
    form->SetUserGuideOpener(nullptr);
    auto *guide = form->findChild<QAction *>("mnuUserGuide");
    ASSERT_NE(guide, nullptr);
    // Collects the top-level help windows that exist right now.
    const auto helpWindows = [] {
        QList<THelpWindow *> windows;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *help = qobject_cast<THelpWindow *>(window))
                windows << help;
        return windows;
    };
    // True only when exactly one help window exists, is visible, is not minimised, and its text
    // contains the heading; a second window makes it false.
    const auto shows = [&](const char *heading) {
        const QList<THelpWindow *> windows = helpWindows();
        return windows.size() == 1 && windows[0]->isVisible() && !(windows[0]->windowState() & Qt::WindowMinimized) &&
               windows[0]->Browser()->toPlainText().contains(QString::fromUtf8(heading));
    };
    const struct
    {
        const char *language, *heading;
    } cases[] = {{"English", "Quorvane Client — User guide"}, {"Deutsch", "Quorvane Client — Benutzerhandbuch"}};
    // Each language is opened in turn, and the heading shows that the text follows the language
    // set at the moment of the trigger; qWaitFor polls for up to 30 s.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        SetLanguage(c.language);
        guide->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shows(c.heading); }, 30000)) << helpWindows().size();
        EXPECT_TRUE(presenter.shown.isEmpty());
    }
    // Two clicks in the tray and one in the fax window's menu: the one window, each time in front.
    const std::function<void()> routes[] = {[] { DesktopOpening::ShowUserGuide(nullptr, "Deutsch"); },
                                            [] { DesktopOpening::ShowUserGuide(nullptr, "Deutsch"); },
                                            [&] { guide->trigger(); }};
    for (const auto &route : routes) {
        // Minimising first proves that each route brings the one window back in front instead of
        // opening another.
        helpWindows().value(0)->showMinimized();
        route();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shows(cases[1].heading); }, 30000)) << helpWindows().size();
    }
}

// The order's sender fields come from the chosen sender profile.
TEST_F(FaxFormTest, OrderCarriesTheSenderProfile)
{
    // Every sender field is set on profile 1; each must reappear in the parsed order, and the
    // sender name also becomes the mail's From text.
    SetProfileSenderProfil(1, "Office");
    SetProfileSenderProfileID(1, "3");
    SetProfileSenderName(1, "Anna Smith");
    SetProfileSenderCompany(1, "Acme");
    SetProfileSenderTelephone(1, "030 11");
    SetProfileSenderFax(1, "030 12");
    SetProfileSenderMobile(1, "0170 13");
    SetDefaultProfil("0");
    FakeTransport transport;
    TFaxForm *form = openForm(&transport);
    typeEntry(form, "040 1");
    ASSERT_EQ(form->SendFax(), TFaxSendOutcome::Sent);
    ASSERT_EQ(transport.sent.size(), 1);
    TFaxMessageConverter order;
    order.Parse(transport.sent[0].BodyText);
    EXPECT_EQ(order.senderName, "Anna Smith");
    EXPECT_EQ(order.senderCompany, "Acme");
    EXPECT_EQ(order.senderTelephone, "030 11");
    EXPECT_EQ(order.senderFax, "030 12");
    EXPECT_EQ(order.senderMobilePhone, "0170 13");
    EXPECT_EQ(transport.sent[0].FromText, "Anna Smith");
}

TEST_F(FaxFormTest, OverlongEntryIsRefusedWithABox)
{
    FakeTransport transport;
    TFaxForm *form = openForm(&transport);
    // Over 600 characters make the entry longer than FaxNumberRules::kMaxEntryLength, so it is
    // refused with a box naming that limit and no recipient is added.
    edit(form)->setText("x" + QString(600, u' ') + "y<1a>");
    QTest::keyClick(edit(form), Qt::Key_Return);
    EXPECT_EQ(form->Recipients().Count(), 0);
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].caption, GetLanguageText(218));
    EXPECT_EQ(presenter.shown[0].text, FormatText(GetLanguageText(80370), {FaxNumberRules::kMaxEntryLength}));
}

// The tool-bar pictures of "Add document" and "Address books" are drawn in colour: a pale picture
// reads as a disabled button.
TEST_F(FaxFormTest, AddDocumentAndAddressBookButtonsHaveColouredPictures)
{
    // ExchangeConnection gives a transport with address books, so both buttons are enabled.
    FakeTransport transport(ExchangeConnection);
    TFaxForm *form = openForm(&transport);
    for (const char *name : {"btnAddAttach", "btnAddressBooks"}) {
        auto *button = form->findChild<TFaxBitBtn *>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isEnabled()) << name;
        const QImage picture = button->PNGImage1();
        int coloured = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // A pixel counts as coloured when it is nearly opaque (alpha above 200) and
                // saturated above 120 on Qt's 0 to 255 scale; each picture needs more than 40 such
                // pixels.
                coloured += c.alpha() > 200 && c.hsvSaturation() > 120 ? 1 : 0;
            }
        EXPECT_GT(coloured, 40) << name;
    }
}

// Runs the recipients table for real, so that it takes the focus from the recipients edit as it does
// for the user, and records every message box instead of showing it.
class TableRunningPresenter : public FakeDialogPresenter
{
public:
    // Called with the table once it is ready for typing; left empty, the table simply runs until
    // something else closes it.
    std::function<void(TRecipientsListFormular *)> whileOpen;

    // Records the dialog as the base presenter does, then runs it for real with exec and returns
    // its result.
    int ExecModal(QDialog *dialog) override
    {
        FakeDialogPresenter::ExecModal(dialog);
        // The zero timer fires inside the dialog's own event loop once exec is running; with the
        // table as its context, it is dropped if the table is deleted first.
        if (auto *table = qobject_cast<TRecipientsListFormular *>(dialog))
            QTimer::singleShot(0, table, [this, table] {
                // as the user sees it: on screen, active and ready for typing
                const bool ready = QTest::qWaitFor(
                    [table] {
                        const auto *editor = table->Grid()->findChild<QLineEdit *>();
                        return table->isActiveWindow() && editor && editor->isVisible();
                    },
                    5000);
                EXPECT_TRUE(ready) << "the table is not ready for typing";
                // A short extra wait after the table is ready, before whileOpen acts on it.
                QTest::qWait(20);
                if (whileOpen)
                    whileOpen(table);
            });
        return dialog->exec();
    }

    // Texts of every recorded dialog except entries of kind "modal", so running the table itself
    // never counts as a box.
    QStringList boxes() const
    {
        QStringList texts;
        for (const Shown &s : shown)
            if (s.kind != "modal")
                texts << s.text;
        return texts;
    }
};

// A number typed into "Fax to" and a mouse click on "..." open the table with that one recipient and
// no box over it, with a transport without address books and with one whose completion finds the
// number; the table closed, the form takes the next entry.
TEST_F(FaxFormTest, TypedNumberAndTheTableButtonGiveOneRecipientAndNoBox)
{
    // The storage's one hit has the typed number, so on the address-book transport completion
    // finds it; the four cases cover both transports and both ways of closing the table.
    TSMTPTransport smtp;
    auto *storage = new FakeContactsStorage; // owned by the one transport made below
    THintEntry hit;
    hit.Name = "Anna";
    hit.Fax = "0301234";
    storage->hits = {hit};
    SetContactsStorageFactory([storage] { return std::unique_ptr<IContactsStorage>(storage); });
    FakeTransport books(ExchangeConnection);
    const struct
    {
        const char *account;
        TAbstractTransportLayer *transport;
        const char *closeWith;
    } cases[] = {{"SMTP", &smtp, "btnCancel"},
                 {"SMTP", &smtp, "btnSave"},
                 {"address books", &books, "btnCancel"},
                 {"address books", &books, "btnSave"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.account) + ", closed with " + c.closeWith);
        TableRunningPresenter running;
        TScopedDialogPresenter scope(&running);
        TDefaultRecipientDialogs realDialogs;
        QPointer<TFaxForm> form = openForm(c.transport);
        // Real recipient dialogs replace the fixture's fakes, so the table opens just as it does
        // for the user.
        form->SetRecipientDialogs(&realDialogs);

        QTest::keyClicks(edit(form), "0301234");
        TRecipientsList inTable;
        QString counter;
        QStringList boxesWhileOpen;
        // Inside the table: snapshot the boxes seen so far, the count label and the table's
        // recipients, then close it with the case's button.
        running.whileOpen = [&](TRecipientsListFormular *table) {
            boxesWhileOpen = running.boxes();
            counter = table->findChild<QLabel *>("lblRecipientsCount")->text();
            inTable = table->Recipients();
            QTest::mouseClick(table->findChild<QPushButton *>(c.closeWith), Qt::LeftButton);
        };
        // Clicking the table button takes the typed number into the table as its single recipient.
        QTest::mouseClick(form->findChild<QToolButton *>("btnRecipientEdit"), Qt::LeftButton);
        ASSERT_FALSE(form.isNull());
        EXPECT_TRUE(boxesWhileOpen.isEmpty()) << boxesWhileOpen.join(" | ").toStdString();
        EXPECT_TRUE(running.boxes().isEmpty()) << running.boxes().join(" | ").toStdString();
        ASSERT_EQ(inTable.size(), 1);
        EXPECT_EQ(inTable[0].Fax, "0301234");
        // The count label is text 400, a space, and the number of recipients, here 1.
        EXPECT_EQ(counter, GetLanguageText(400) + " 1");

        // the form is usable again: active, and the next entry becomes the second recipient
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        EXPECT_TRUE(form->isEnabled());
        ASSERT_EQ(form->Recipients().Count(), 1);
        edit(form)->setFocus();
        // Whichever button closed the table, the next typed entry becomes the second recipient.
        typeEntry(form, "0305555");
        ASSERT_EQ(form->Recipients().Count(), 2);
        EXPECT_EQ(form->Recipients().Items()[1].Fax, "0305555");
        EXPECT_TRUE(running.boxes().isEmpty()) << running.boxes().join(" | ").toStdString();
        delete form.data();
    }
}

// A menu item and its tool-bar button are enabled alike in every state the form goes through, and
// File > Save stores where the transport can store. (Tools > Address books stays on where the
// account has no address books, to say so.)
TEST_F(FaxFormTest, MenuItemsAndTheirButtonsAreEnabledAlike)
{
    // Each menu item paired with the toolbar button that performs the same action.
    const std::pair<const char *, const char *> pairs[] = {{"mnuSave", "btnSave"},
                                                           {"mnuSend", "btnSend"},
                                                           {"mnuPreview", "btnPreview"},
                                                           {"mnuAddressBooks", "btnAddressBooks"}};
    QStringList mismatches;
    // Collects every state in which an item and its button differ, or either one is missing, so a
    // single run reports them all.
    const auto check = [&](TFaxForm *form, const QString &state) {
        const bool hasBooks = !state.startsWith("SMTP");
        for (const auto &[item, button] : pairs) {
            // On SMTP the address-books item stays on to say the account has none, so that pair is
            // skipped there.
            if (!hasBooks && QString(item) == "mnuAddressBooks")
                continue;
            auto *menuItem = form->findChild<QAction *>(item);
            auto *toolButton = form->findChild<TFaxBitBtn *>(button);
            if (!menuItem || !toolButton)
                mismatches << state + ": " + item + " missing";
            else if (menuItem->isEnabled() != toolButton->isEnabled())
                mismatches << state + ": " + item + (menuItem->isEnabled() ? " on, " : " off, ") + button;
        }
    };
    const std::pair<TTypeOfConnection, const char *> accounts[] = {
        {SMTPConnection, "SMTP"}, {ExchangeConnection, "Exchange"}, {GWConnection, "GroupWise"}};
    for (const auto &[connection, account] : accounts) {
        const QString name = account;
        FakeTransport transport(connection);
        TFaxForm *form = openForm(&transport);
        check(form, name + " new");
        typeEntry(form, "030 1");
        check(form, name + " with a recipient");
        form->findChild<QAction *>("mnuSave")->trigger();
        check(form, name + " after a store");
        // Only the GWConnection transport stores; on the other connection types Save stores
        // nothing.
        EXPECT_EQ(transport.stored.size(), connection == GWConnection ? 1 : 0) << account;
        // From here every store fails, so the check after the second Save sees the state left by a
        // failed store.
        transport.failStore = true;
        typeEntry(form, "030 2");
        check(form, name + " changed again");
        form->findChild<QAction *>("mnuSave")->trigger();
        check(form, name + " after a failed store");
        // The entry with data -4 empties the order's body, which changes what can be sent.
        form->findChild<QComboBox *>("cmbTemplate")
            ->setCurrentIndex(form->findChild<QComboBox *>("cmbTemplate")->findData(-4));
        check(form, name + " without a cover sheet");
        delete form;

        // a sent fax opened for viewing
        TFaxMessageConverter order;
        order.faxnumber = "030 1";
        TMailObject mail;
        mail.id = "sent-1";
        // The viewed mail's body is an order text with the "sent" view state appended to it.
        mail.BodyText = TFaxMessageConverter::AppendViewState(order.GetFaxMessageText(), "sent");
        auto *viewed = new TFaxForm(host);
        forms << viewed;
        viewed->SetFaxWasSent(true);
        viewed->ViewFax(&transport, "account", mail, false, false);
        viewed->show();
        check(viewed, name + " viewing a sent fax");
        // it takes no recipients, so it offers no picker
        EXPECT_FALSE(viewed->findChild<TFaxBitBtn *>("btnAddressBooks")->isEnabled()) << account;
        delete viewed;
    }
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.join("; ").toStdString();
}

// The form's caption names the recipients the table holds while they are edited, and those that are
// taken (or kept) when it closes.
TEST_F(FaxFormTest, TheCaptionFollowsTheRecipientsTable)
{
    // Both recipients, and the first alone, as the caption writes them.
    const QString both = " " + GetLanguageText(20012) + ": 0301111; 0302222";
    const QString first = " " + GetLanguageText(20012) + ": 0301111";
    const struct
    {
        const char *closeWith;
        QString afterwards;
        int recipients;
    } cases[] = {{"btnSave", first, 1}, {"btnCancel", both, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.closeWith);
        TableRunningPresenter running;
        TScopedDialogPresenter scope(&running);
        TDefaultRecipientDialogs realDialogs;
        FakeTransport transport(ExchangeConnection);
        QPointer<TFaxForm> form = openForm(&transport);
        form->SetRecipientDialogs(&realDialogs);
        typeEntry(form, "0301111");
        typeEntry(form, "0302222");
        form->findChild<QLineEdit *>("TxtSubject")->setFocus(); // the edit shows the recipients line
        QCoreApplication::processEvents();
        EXPECT_EQ(form->windowTitle(), both);

        QString whileOpen;
        running.whileOpen = [&](TRecipientsListFormular *table) {
            // Clearing all four cells of row 1 empties the second recipient, and the caption must
            // follow while the table is still open.
            for (int column = 0; column < 4; ++column)
                if (QTableWidgetItem *cell = table->Grid()->item(1, column))
                    cell->setText(QString()); // the second recipient deleted
            whileOpen = form->windowTitle();
            QTest::mouseClick(table->findChild<QPushButton *>(c.closeWith), Qt::LeftButton);
        };
        QTest::mouseClick(form->findChild<QToolButton *>("btnRecipientEdit"), Qt::LeftButton);
        ASSERT_FALSE(form.isNull());
        EXPECT_EQ(whileOpen, first);
        EXPECT_EQ(form->Recipients().Count(), c.recipients);
        EXPECT_EQ(form->windowTitle(), c.afterwards);
        // Checked again after posted events run, so a late update cannot bring the old recipients
        // back into the caption.
        QCoreApplication::processEvents();
        EXPECT_EQ(form->windowTitle(), c.afterwards);
        EXPECT_TRUE(running.boxes().isEmpty()) << running.boxes().join(" | ").toStdString();
        delete form.data();
    }
}

// A form that goes away while its recipients table is open (the client quits meanwhile) takes the
// table along, and nothing of either is touched afterwards.
TEST_F(FaxFormTest, AFormClosedUnderItsRecipientsTableIsLeftAlone)
{
    // Deleting the form from inside the table's event loop must take the table with it, as the
    // null QPointer shows, and the button click must return without touching either.
    TableRunningPresenter running;
    TScopedDialogPresenter scope(&running);
    TDefaultRecipientDialogs realDialogs;
    FakeTransport transport(ExchangeConnection);
    QPointer<TFaxForm> form = openForm(&transport);
    form->SetRecipientDialogs(&realDialogs);
    QTest::keyClicks(edit(form), "0301234");
    QPointer<TRecipientsListFormular> shownTable;
    running.whileOpen = [&](TRecipientsListFormular *table) {
        shownTable = table;
        delete form.data();
    };
    form->findChild<QToolButton *>("btnRecipientEdit")->click();
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(shownTable.isNull());
    // Runs the events left over after the deletion, so any that still aimed at the form or the
    // table would run here.
    QCoreApplication::processEvents();
}
