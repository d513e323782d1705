/*
 * Tests the Outlook add-in against FakeOutlookHost. It covers which context-menu buttons appear
 * for a selection and which command each button or opened item sends through FakePipe. It also
 * covers how the sender address depends on the host version, the old-host toolbar button, the
 * ribbon XML, inert behaviour for other account types, and events that arrive while a command
 * runs. The fixture loads numbered language texts and sets account type 2. connect() builds an
 * add-in whose pipes share the fixture's clock, sent list and answerer, so a test that sets
 * answerer before connecting can act in the middle of a request.
 */
#include "addins/outlook/Quorvane_OutlookAddin_Class.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tests/addins/fakes/AddinFakes.h"
#include "tests/addins/outlook/FakeOutlookHost.h"
#include "tests/common/TestSupport.h"

#include <QDomDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace addintest;
using namespace outlooktest;

namespace {

// Records message and wait texts and counts closes instead of showing windows; comparing waits
// with closed shows whether every wait window was closed again.
class RecordingUi : public IOutlookAddinUi
{
public:
    void ShowMessage(const QString &text) override { messages << text; }
    void ShowWaitWindow(const QString &text) override { waits << text; }
    void CloseWaitWindow() override { ++closed; }
    QStringList messages;
    QStringList waits;
    int closed = 0;
};

// The add-in connected to a fake host, set to Exchange, with a client that runs and answers every
// request in virtual time. Language texts are numbered so labels are told apart.
class OutlookAddinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Text 84 contains an ampersand so the ribbon test can check that it is escaped, and the
        // sender captions below begin with text 185.
        qvtest::writeFile(m_languages.filePath("Probe.lgx"),
                          "00084=New & fax\n00085=Resend fax\n00093=Send as fax\n00185=Fax to\n00307=Please wait\n"
                          "50055=No host\n");
        ASSERT_TRUE(LoadLanguage("Probe", m_languages.path()));
        SetLanguage("NoSuchLanguage");
        SetAccountType(2);
    }
    void TearDown() override { UnloadLanguage(); }

    std::unique_ptr<TQuorvane_OutlookAddin_Class> connect()
    {
        auto addin = std::make_unique<TQuorvane_OutlookAddin_Class>(
            processes, clock, [this] { return std::make_unique<FakePipe>(clock, sent, answerer, true); }, ui);
        EXPECT_TRUE(addin->OnConnection(&host));
        return addin;
    }
    // Commands (not status polls) with their first parameter value.
    QStringList commands() const
    {
        QStringList out;
        for (const SentDocument &request : sent) {
            const QString word = request.command();
            // Status polls are left out so the list shows only commands.
            if (word == "CheckStatus")
                continue;
            // NewFaxToSender carries its value under NewFaxToSender_Email, and every other command
            // carries it under its name plus _MessageID. For example, SendAsFax with
            // SendAsFax_MessageID=ENTRY-1 gives "SendAsFax:ENTRY-1", while NewFax without such a
            // value gives "NewFax".
            const QString key = word == "NewFaxToSender" ? "NewFaxToSender_Email" : word + "_MessageID";
            const QString value = request.document.Value(key);
            out << (value.isEmpty() ? word : word + ":" + value);
        }
        return out;
    }

    qvtest::Sandbox m_sandbox;
    QTemporaryDir m_languages;
    FakeProcesses processes;
    VirtualClock clock;
    QList<SentDocument> sent;
    FakePipe::Answerer answerer = clientAnswering("Ready");
    RecordingUi ui;
    FakeOutlookHost host;
    // The handle keeps the item alive for selections and inspectors; mail is the short name the
    // tests use to change its fields.
    std::shared_ptr<FakeItem> mailHandle = std::make_shared<FakeItem>();
    FakeItem &mail = *mailHandle;
};

} // namespace

TEST_F(OutlookAddinTest, ContextMenuButtonsByMessageClassAndSelection)
{
    // One selected item of class 43 with a plain note class gets the sender and send-as buttons.
    // The outgoing Quorvane class gets only the resend button. The incoming and saved classes, two
    // selected items, another item class and an empty selection get no buttons.
    const struct
    {
        int selected;
        int itemClass;
        const char *messageClass;
        const char *senderName;
        QStringList captions;
    } cases[] = {
        {1, 43, "IPM.Note", "Ann Example", {"Fax to Ann Example", "Send as fax"}},
        {1, 43, "IPM.Note", "", {"Fax to sender", "Send as fax"}},
        {1, 43, "IPM.Note.QuorvaneMessage", "Ann", {"Resend fax"}},
        {1, 43, "IPM.Note.QuorvaneMessageIn", "Ann", {}},
        {1, 43, "IPM.Note.QuorvaneMessageSaved", "Ann", {}},
        // Message classes compare exactly.
        {1, 43, "ipm.note.quorvanemessagein", "Ann", {"Fax to Ann", "Send as fax"}},
        {2, 43, "IPM.Note", "Ann", {}},
        {1, 26, "IPM.Appointment", "Ann", {}},
        {0, 43, "IPM.Note", "Ann", {}},
    };
    auto addin = connect();
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(QString("%1 %2 x%3").arg(c.messageClass).arg(c.itemClass).arg(c.selected)));
        mail.itemClass = c.itemClass;
        mail.messageClass = c.messageClass;
        mail.senderName = c.senderName;
        // assign fills the selection with that many copies of the same item, so 2 means one item
        // listed twice.
        host.selection.items.assign(size_t(c.selected), mailHandle);
        host.contextMenu.protections.clear();
        host.showContextMenu();
        EXPECT_EQ(host.contextMenu.captions(), c.captions);
        // Protection is back at its starting value of 3 once the buttons are added.
        EXPECT_EQ(host.contextMenu.protection, 3);
        host.closeContextMenu();
        // Closing the menu deletes every button the add-in added, since captions() skips deleted
        // buttons.
        EXPECT_TRUE(host.contextMenu.captions().isEmpty());
    }
}

TEST_F(OutlookAddinTest, ContextMenuKeepsItsProtectionWhenAddingFails)
{
    auto addin = connect();
    host.selection.items = {mailHandle};
    // The first AddButton throws, yet protection is still set to 0 and then back to 3, and no mail
    // item is kept as current.
    host.contextMenu.addFails = true;
    host.showContextMenu();
    EXPECT_EQ(host.contextMenu.protection, 3);
    EXPECT_EQ(host.contextMenu.protections, QList<int>({0, 3}));
    EXPECT_EQ(addin->CurrentMailItem(), nullptr);
}

TEST_F(OutlookAddinTest, ContextButtonsSendTheirCommandsWithTheItem)
{
    auto addin = connect();
    // smtpAddress differs from emailAddress so the check shows that NewFaxToSender sends the SMTP
    // property on the default 16.0 host.
    mail.smtpAddress = "ann.smtp@example.test";
    host.selection.items = {mailHandle};
    for (const char *caption : {"Fax to Ann Example", "Send as fax"}) {
        host.showContextMenu();
        FakeButton *button = host.contextMenu.button(caption);
        ASSERT_NE(button, nullptr) << caption;
        button->click();
    }
    mail.messageClass = "IPM.Note.QuorvaneMessage";
    host.showContextMenu();
    host.contextMenu.button("Resend fax")->click();
    EXPECT_EQ(commands(),
              QStringList({"NewFaxToSender:ann.smtp@example.test", "SendAsFax:ENTRY-1", "ResentFax:ENTRY-1"}));
    EXPECT_EQ(sent.last().document.Value("ResentFax_ProxyAccountID"), "");
    // Each of the three commands opens one wait window and closes it again.
    EXPECT_EQ(ui.waits, QStringList({"Please wait", "Please wait", "Please wait"}));
    EXPECT_EQ(ui.closed, 3);
}

TEST_F(OutlookAddinTest, OpeningSentAndSavedFaxesGoesToTheClient)
{
    auto addin = connect();
    // Opening an outgoing or a saved fax is cancelled for the host and sent to the client as a
    // view command; an incoming fax and a plain note are left to the host and send nothing.
    const struct
    {
        const char *messageClass;
        bool cancelled;
        QStringList commands;
    } cases[] = {
        {"IPM.Note.QuorvaneMessage", true, {"ViewOutgoingFax:ENTRY-1"}},
        {"IPM.Note.QuorvaneMessageSaved", true, {"ViewSavedFax:ENTRY-1"}},
        {"IPM.Note.QuorvaneMessageIn", false, {}},
        {"IPM.Note", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.messageClass);
        sent.clear();
        mail.messageClass = c.messageClass;
        // openInspector hands the item to the add-in's sinks; open then raises the item's open
        // event and reports whether a sink set the cancel flag.
        host.openInspector(mailHandle);
        EXPECT_EQ(mail.open(), c.cancelled);
        EXPECT_EQ(commands(), c.commands);
    }
}

TEST_F(OutlookAddinTest, SenderAddressByHostVersion)
{
    // On an old host, an EX sender type in either case gets "FEX-" before the stored address,
    // while SMTP gets the stored address unchanged. On a new host the SMTP property is used
    // whatever the type.
    const struct
    {
        bool old;
        const char *type;
        const char *expected;
    } cases[] = {
        {true, "EX", "FEX-/o=Org/cn=Ann"},
        {true, "ex", "FEX-/o=Org/cn=Ann"},
        {true, "SMTP", "/o=Org/cn=Ann"},
        {false, "EX", "ann.smtp@example.test"},
    };
    mail.emailAddress = "/o=Org/cn=Ann";
    mail.smtpAddress = "ann.smtp@example.test";
    for (const auto &c : cases) {
        mail.emailType = c.type;
        EXPECT_EQ(TQuorvane_OutlookAddin_Class::GetSenderAddress(&mail, c.old), c.expected) << c.type;
    }
}

TEST_F(OutlookAddinTest, OldHostsGetTheNewFaxButtonAndTheContextMenuOnUpdates)
{
    host.version = "11.0.5608";
    auto addin = connect();
    ASSERT_TRUE(addin->IsOldOutlook());
    // The toolbar button is given no caption, so it is found by the empty caption.
    FakeButton *button = host.standard.button("");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->tag, TQuorvane_OutlookAddin_Class::kNewFaxTag);
    EXPECT_EQ(button->tooltip, "New & fax");
    EXPECT_EQ(button->picture, "newfaxico");
    EXPECT_TRUE(host.standard.visible);
    button->click();
    EXPECT_EQ(commands(), QStringList{"NewFax"});

    host.selection.items = {mailHandle};
    // On an old host the context menu is filled on a command-bar update, since no sink is attached
    // to the application events.
    host.updateCommandBars();
    EXPECT_EQ(host.contextMenu.captions(), QStringList({"Fax to Ann Example", "Send as fax"}));
    EXPECT_TRUE(host.applicationEvents.SinkCount() == 0);

    // Disconnecting deletes the toolbar button and removes the sinks from the command-bar and
    // inspector sources.
    addin->OnDisconnection();
    EXPECT_TRUE(button->deleted);
    EXPECT_TRUE(host.commandBarsEvents.SinkCount() == 0);
    EXPECT_TRUE(host.inspectorsEvents.SinkCount() == 0);
}

TEST_F(OutlookAddinTest, RibbonLabelIsEscaped)
{
    auto addin = connect();
    const QString xml = addin->GetCustomUI("Microsoft.Outlook.Explorer");
    QDomDocument document;
    ASSERT_TRUE(document.setContent(xml)) << qPrintable(xml);
    const QDomElement button = document.elementsByTagName("button").item(0).toElement();
    EXPECT_EQ(button.attribute("label"), "New & fax");
    EXPECT_EQ(button.attribute("onAction"), "NewFaxRibbonClick");
    // The ribbon XML comes back as a single line.
    EXPECT_FALSE(xml.contains('\n'));
}

TEST_F(OutlookAddinTest, InertForOtherAccountTypes)
{
    // With account type 0 the add-in adds no ribbon, buttons, inspector sink or pipe client, and
    // NewFaxClick sends nothing.
    SetAccountType(0);
    host.version = "11.0";
    auto addin = connect();
    EXPECT_TRUE(addin->GetCustomUI().isEmpty());
    EXPECT_TRUE(host.standard.buttons.empty());
    EXPECT_TRUE(host.inspectorsEvents.SinkCount() == 0);
    EXPECT_FALSE(addin->HasPipeClient());
    addin->NewFaxClick();

    // Changed away from Exchange while the host runs: the buttons stay, commands do nothing.
    SetAccountType(2);
    host.version = "16.0";
    auto connected = connect();
    host.selection.items = {mailHandle};
    host.showContextMenu();
    // The account type changes after the buttons exist; the button click, the ribbon click and the
    // opening of a saved fax must all send nothing and show no wait window.
    SetAccountType(3);
    host.contextMenu.button("Send as fax")->click();
    connected->NewFaxRibbonClick();
    mail.messageClass = "IPM.Note.QuorvaneMessageSaved";
    host.openInspector(mailHandle);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(ui.waits.isEmpty());
}

TEST_F(OutlookAddinTest, EventsDuringACommandAreTurnedAway)
{
    std::unique_ptr<TQuorvane_OutlookAddin_Class> addin;
    host.selection.items = {mailHandle};
    auto saved = std::make_shared<FakeItem>();
    saved->messageClass = "IPM.Note.QuorvaneMessageSaved";
    saved->entryId = "SAVED-B";
    int nested = 0;
    bool savedCancelled = true;
    // While the client works on the command, the host raises a context menu, another click and
    // the opening of a saved fax.
    answerer = [&, inner = clientAnswering("Ready")](const TPipeDocument &request) {
        // The host events fire only during the first NewFax, so a nested click that got through
        // would appear as a second NewFax in commands().
        if (request.Command() == "NewFax" && nested++ == 0) {
            host.showContextMenu();
            addin->NewFaxClick();
            host.openInspector(saved);
            savedCancelled = saved->open();
        }
        return inner(request);
    };
    // addin is assigned only here, after answerer is set; the answerer reads it through its
    // reference when it fires.
    addin = connect();
    addin->NewFaxClick();
    EXPECT_EQ(commands(), QStringList{"NewFax"});
    // The context menu raised during the command got no buttons.
    EXPECT_TRUE(host.contextMenu.captions().isEmpty());
    // The add-in could not serve the opening, so the host shows the saved fax itself.
    EXPECT_FALSE(savedCancelled);
    // After the command the same menu gets its two buttons again, so events were turned away only
    // while the command ran.
    host.showContextMenu();
    EXPECT_EQ(host.contextMenu.captions().size(), 2);
}

// A command on mail A; while it waits for the client, the user opens saved fax B and the host
// lets go of A. The command still sends A's id, and B is shown by the host.
TEST_F(OutlookAddinTest, CommandKeepsItsItemWhenAnotherOpensDuringTheWait)
{
    std::unique_ptr<TQuorvane_OutlookAddin_Class> addin;
    auto itemA = std::make_shared<FakeItem>();
    itemA->entryId = "MAIL-A";
    std::weak_ptr<FakeItem> watchA = itemA;
    auto itemB = std::make_shared<FakeItem>();
    itemB->messageClass = "IPM.Note.QuorvaneMessageSaved";
    itemB->entryId = "SAVED-B";
    bool bCancelled = true;
    int polls = 0;
    // On the first status poll the host opens saved fax B, clears its selection, and the test
    // drops its own reference to A, so only the add-in can still hold A.
    answerer = [&, inner = clientAnswering("Ready")](const TPipeDocument &request) {
        if (request.Command() == "CheckStatus" && polls++ == 0) {
            host.openInspector(itemB);
            bCancelled = itemB->open();
            host.selection.items.clear();
            itemA.reset();
        }
        return inner(request);
    };
    addin = connect();
    host.selection.items = {itemA};
    host.showContextMenu();
    FakeButton *sendAsFax = host.contextMenu.button("Send as fax");
    ASSERT_NE(sendAsFax, nullptr);
    sendAsFax->click();
    // The command still sends A's id, even though A was released by the host and the test during
    // the wait.
    EXPECT_EQ(commands(), QStringList{"SendAsFax:MAIL-A"});
    EXPECT_FALSE(bCancelled);
    host.closeContextMenu();
    addin->OnDisconnection();
    // Nothing keeps A once the add-in has let go.
    EXPECT_TRUE(watchA.expired());
}

// A command whose client cannot start: the completion of the command before must not end its
// wait at once.
TEST_F(OutlookAddinTest, CompletionOfAnEarlierCommandDoesNotEndTheNextWait)
{
    auto addin = connect();
    addin->NewFaxClick();
    ASSERT_EQ(commands(), QStringList{"NewFax"});
    // Now the client neither runs nor can be started, so the second click sends nothing.
    processes.ownRunning = false;
    processes.startWorks = false;
    const qint64 before = clock.now;
    addin->NewFaxClick();
    EXPECT_EQ(commands(), QStringList{"NewFax"});
    // The second wait lasts exactly the response limit in virtual time, not zero, so the first
    // command's completion did not end it early.
    EXPECT_EQ(clock.now - before, TAddinPipeChannel::kResponseLimitMs);
    // Each of the two commands closes its own wait window once.
    EXPECT_EQ(ui.closed, 2);
}
