/*
 * Tests of CommandFactory, the commands it builds, EventMonitor, C3POServer and IconFactory, run
 * on ExtensionFixture, which supplies the fake manager, processes, messenger, virtual clock and
 * the `sent` log of pipe requests. Each test drives the factory as the host would: it asks whether
 * a command is wanted, builds it, customizes menus, context menus and toolbars, or raises events,
 * and then checks the fakes. Menus are compared through FakeMenu::Dump. Selections made with
 * select() decide which message and sender the commands send.
 */
#include "addins/groupwise/C3POServer.h"
#include "addins/groupwise/CommandIds.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "tests/addins/groupwise/ExtensionFixture.h"

using namespace gwtest;

namespace {

// Shorthand for looking up a language string by number.
QString gw(int number) { return GetGWLanguageString(number); }

class CommandFactoryTest : public ExtensionFixture
{
protected:
    CommandFactory factory;
};

} // namespace

// A `built` of -1 means WantCommand must report false and BuildCommand must give null. The
// lower-case row shows that context and command match regardless of case.
TEST_F(CommandFactoryTest, OpeningFaxClassesIsTakenOverAndNothingElse)
{
    const struct
    {
        const char *context;
        const char *command;
        int built; // -1: neither wanted nor built
    } cases[] = {
        {"GW.MESSAGE.MAIL.FAX", "GW#C#OPEN", GWCOMMAND_VIEW_FAX},
        {"GW.MESSAGE.MAIL.INFAX", "GW#C#OPEN", GWCOMMAND_VIEW_INCOMING_FAX},
        {"gw.message.mail.savedfax", "gw#c#open", GWCOMMAND_VIEW_SAVED_FAX},
        // Forward of a received fax builds no command, so it is not claimed either.
        {"GW.MESSAGE.MAIL.INFAX", "GW#C#FORWARD", -1},
        {"GW.MESSAGE.MAIL", "GW#C#OPEN", -1},
        {"GW.CLIENT", "GW#C#OPEN", -1},
    };
    // Both calls return true even when nothing is built. `wanted` starts true, so a false can only
    // come from the factory.
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(QString(QString(c.context) + " " + c.command)));
        bool wanted = true;
        ASSERT_TRUE(factory.WantCommand(c.context, c.command, wanted));
        EXPECT_EQ(wanted, c.built >= 0);
        std::shared_ptr<Command> command;
        ASSERT_TRUE(factory.BuildCommand(c.context, c.command, QVariant(42), command));
        ASSERT_EQ(command != nullptr, c.built >= 0);
        if (command) {
            EXPECT_EQ(command->Id(), c.built);
            EXPECT_EQ(command->BaseCmd(), QVariant(42));
            EXPECT_TRUE(command->HasPipeClient());
        }
    }
    qint32 version = 0;
    ASSERT_TRUE(factory.Init(7, version));
    EXPECT_EQ(version, 21);
}

TEST_F(CommandFactoryTest, MenusAndToolbarOfTheClient)
{
    // Guards against a missing string, since every menu lookup below goes by caption and an empty
    // caption would match wrongly.
    ASSERT_FALSE(gw(96).isEmpty());
    FakeMenu menu({gw(96), gw(99)});
    menu.Sub(gw(96))->Add(gw(97), nullptr);
    bool value = true;
    // `value` starts true, so its being false afterwards shows the factory set it.
    ASSERT_TRUE(factory.CustomizeMenu("gw.client", &menu, value));
    EXPECT_FALSE(value);
    EXPECT_EQ(menu.Sub(gw(96))->Sub(gw(97))->Dump(), QStringList({"-", gw(98) + "=1"}));
    EXPECT_EQ(menu.Sub(gw(99))->Dump(), QStringList({"-", gw(100) + "=3", gw(168) + "=10", gw(431) + "=14"}));
    EXPECT_EQ(menu.Sub(gw(99))->CommandOf(gw(168))->LongPrompt(), gw(168));

    // Other contexts are left alone; a menu without "Tools" fails after the "New" item is added.
    FakeMenu untouched({gw(96), gw(99)});
    ASSERT_TRUE(factory.CustomizeMenu("GW.MESSAGE.MAIL", &untouched, value));
    EXPECT_TRUE(untouched.Sub(gw(99))->Dump().isEmpty());
    FakeMenu noTools({gw(96)});
    noTools.Sub(gw(96))->Add(gw(97), nullptr);
    // Without the second top-level menu the call fails, yet the submenu under the first one has
    // already gained its two entries.
    EXPECT_FALSE(factory.CustomizeMenu("GW.CLIENT", &noTools, value));
    EXPECT_EQ(noTools.Sub(gw(96))->Sub(gw(97))->Dump().size(), 2);

    FakeToolbar toolbar;
    ASSERT_TRUE(factory.CustomizeToolBar("GW.CLIENT", &toolbar, value));
    EXPECT_FALSE(value);
    ASSERT_EQ(toolbar.captions, QStringList{gw(84)});
    EXPECT_EQ(toolbar.commands.front()->ToolTip(), gw(160));
    EXPECT_EQ(toolbar.bitmaps, QStringList{"/opt/quorvane/lib/Quorvane_C3PO.so#newfax"});
}

TEST_F(CommandFactoryTest, ContextMenusByMessageClass)
{
    // The ten existing entries are reduced to "Open", followed by a separator and two items
    // carrying the ids 6 and 8.
    const QStringList sentItems{gw(87), gw(88), gw(89), gw(90), gw(91), gw(92), gw(85), gw(86), gw(93), "Open"};
    FakeMenu sentFax(sentItems);
    ASSERT_TRUE(factory.CustomizeContextMenu("GW.MESSAGE.MAIL.FAX", &sentFax));
    EXPECT_EQ(sentFax.Dump(), QStringList({"Open", "-", gw(85) + "=6", gw(86) + "=8"}));

    FakeMenu received({gw(93), gw(94), gw(95), "Open"});
    ASSERT_TRUE(factory.CustomizeContextMenu("GW.MESSAGE.MAIL.INFAX", &received));
    EXPECT_EQ(received.Dump(), QStringList{"Open"});

    // Only a single selected message gets the send-as-fax item (if it is absent) and the sender
    // item named after that message's sender. With 0 or 2 selected the menu is unchanged, and when
    // gw(176) is present no sender item is added.
    const struct
    {
        int selected;
        QStringList before;
        QStringList after;
    } mails[] = {
        {1, {"Open"}, {"Open", "-", gw(93) + "=0", gw(185) + " Ann Example=12"}},
        // Send as fax already there: only the sender item, without a separator of its own.
        {1, {gw(93)}, {gw(93), gw(185) + " Ann Example=12"}},
        {1, {gw(176)}, {gw(176), "-", gw(93) + "=0"}},
        {2, {"Open"}, {"Open"}},
        {0, {"Open"}, {"Open"}},
    };
    for (const auto &c : mails) {
        SCOPED_TRACE(qPrintable(QString(c.before.join(',') + " selected " + QString::number(c.selected))));
        // Cleared for each case because select() adds to the existing selection.
        manager->selected.clear();
        for (int i = 0; i < c.selected; ++i)
            select(QString::number(i), "Ann Example");
        FakeMenu mail(c.before);
        ASSERT_TRUE(factory.CustomizeContextMenu("GW.MESSAGE.MAIL", &mail));
        EXPECT_EQ(mail.Dump(), c.after);
    }
}

TEST_F(CommandFactoryTest, ValidateAsksForTheServerConnectionOfStatusJournalAndPending)
{
    // Validate gives 4 only for ids 8, 10 and 14 when IsIP is off; every other combination gives
    // 1.
    for (bool isIp : {true, false}) {
        SetIsIP(isIp);
        for (int id : {0, 1, 2, 3, 4, 6, 8, 10, 12, 13, 14}) {
            SCOPED_TRACE(qPrintable(QString(QString("IsIP %1 id %2").arg(isIp).arg(id))));
            const bool needsServer = id == 8 || id == 10 || id == 14;
            EXPECT_EQ(Command::CreateWithID(id)->Validate(), needsServer && !isIp ? 4 : 1);
        }
    }
}

TEST_F(CommandFactoryTest, EverythingIsInertForOtherAccountTypes)
{
    SetAccountType(2);
    select("m1", "Ann");
    bool wanted = true;
    ASSERT_TRUE(factory.WantCommand("GW.MESSAGE.MAIL.FAX", "GW#C#OPEN", wanted));
    EXPECT_FALSE(wanted);
    std::shared_ptr<Command> built;
    ASSERT_TRUE(factory.BuildCommand("GW.MESSAGE.MAIL.INFAX", "GW#C#OPEN", QVariant(), built));
    EXPECT_EQ(built, nullptr);
    FakeMenu menu({gw(96), gw(99), gw(93)});
    bool value = true;
    ASSERT_TRUE(factory.CustomizeMenu("GW.CLIENT", &menu, value));
    ASSERT_TRUE(factory.CustomizeContextMenu("GW.MESSAGE.MAIL", &menu));
    EXPECT_EQ(menu.Dump(), QStringList({gw(96), gw(99), gw(93)}));
    FakeToolbar toolbar;
    ASSERT_TRUE(factory.CustomizeToolBar("GW.CLIENT", &toolbar, value));
    EXPECT_TRUE(toolbar.captions.isEmpty());

    // Outside the supported account type, a built command has no pipe client, and a start event
    // with the start setting on and the client stopped neither starts the client nor sends
    // anything.
    std::shared_ptr<Command> command = Command::CreateWithID(GWCOMMAND_NEW_FAX);
    EXPECT_FALSE(command->HasPipeClient());
    command->Execute();
    EventMonitor monitor;
    SetStartWithGroupWise(true);
    processes->ownRunning = false;
    ASSERT_TRUE(monitor.Notify("GW.CLIENT", {"GW#E#0"}));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(processes->starts, 0);
}

TEST_F(CommandFactoryTest, CommandsSendTheSelectedMessageAndItsProxyOwner)
{
    // The proxy account id is sent only while the account is proxied and its owner can be read:
    // ResentFax gets it, FaxStatus after ownerFails does not.
    auto own = select("own-1", "Ann");
    own->account = std::make_shared<FakeAccount>();
    own->account->owner = {"Me", "me@example.test"};
    Command::CreateWithID(GWCOMMAND_VIEW_INCOMING_FAX)->Execute();
    own->account->proxied = true;
    Command::CreateWithID(GWCOMMAND_RESEND_FAX)->Execute();
    own->account->ownerFails = true;
    Command::CreateWithID(GWCOMMAND_FAX_STATUS)->Execute();
    Command::CreateWithID(GWCOMMAND_NEW_FAX_TO_SENDER)->Execute();

    QStringList seen;
    // CheckStatus requests are skipped, so only the commands themselves are compared.
    for (const addintest::SentDocument &request : sent) {
        if (request.command() == "CheckStatus")
            continue;
        const QString word = request.command();
        // NewFaxToSender carries the sender's address and name rather than a message id and proxy
        // account.
        if (word == "NewFaxToSender")
            seen << word + ":" + request.document.Value("NewFaxToSender_Email") + "/" +
                        request.document.Value("NewFaxToSender_SenderName");
        else
            seen << word + ":" + request.document.Value(word + "_MessageID") + "/" +
                        request.document.Value(word + "_ProxyAccountID");
    }
    EXPECT_EQ(seen, QStringList({"ViewIncomingFax:own-1/", "ResentFax:own-1/me@example.test", "FaxStatus:own-1/",
                                 "NewFaxToSender:ann@example.test/Ann"}));

    // Two messages selected: commands of a message are not sent, the others are.
    sent.clear();
    // With a second message selected, SEND_AS_FAX sends nothing, while NEW_FAX still does.
    select("own-2", "Bob");
    Command::CreateWithID(GWCOMMAND_SEND_AS_FAX)->Execute();
    Command::CreateWithID(GWCOMMAND_NEW_FAX)->Execute();
    EXPECT_EQ(commands(), QStringList{"NewFax"});
}

// The client starts only on event 0 (any case) with the setting on and the client stopped; the
// terminate message goes out only on event 2 with the setting on and the client running; event 1
// does nothing.
TEST_F(CommandFactoryTest, ClientStartsAndClosesWithGroupWiseAsSet)
{
    const struct
    {
        const char *event;
        bool setting;
        bool running;
        int starts;
        int closes;
    } cases[] = {
        {"GW#E#0", true, false, 1, 0}, {"gw#e#0", true, true, 0, 0},  {"GW#E#0", false, false, 0, 0},
        {"GW#E#2", true, true, 0, 1},  {"GW#E#2", true, false, 0, 0}, {"GW#E#2", false, true, 0, 0},
        {"GW#E#1", true, false, 0, 0},
    };
    EventMonitor monitor;
    for (const auto &c : cases) {
        SCOPED_TRACE(
            qPrintable(QString(QString("%1 setting %2 running %3").arg(c.event).arg(c.setting).arg(c.running))));
        SetStartWithGroupWise(c.setting);
        SetCloseWithGroupWise(c.setting);
        // The fakes persist across cases within one fixture, so counters and logs are reset for
        // each case.
        processes->ownRunning = c.running;
        processes->starts = 0;
        messenger->sent.clear();
        ASSERT_TRUE(monitor.Notify("GW.CLIENT", {c.event}));
        EXPECT_EQ(processes->starts, c.starts);
        EXPECT_EQ(messenger->sent.size(), c.closes);
        if (c.closes) {
            EXPECT_EQ(messenger->sent.front(), "WM_QUORVANE_TERMINATE");
        }
    }
}

TEST_F(CommandFactoryTest, ServerAndIconsOfTheFaxClasses)
{
    C3POServer server;
    EXPECT_EQ(server.Description(), "Put any comment here you want");
    EXPECT_TRUE(server.CanShutdown());
    // Each call returns a new factory object, so two calls never compare equal.
    EXPECT_NE(server.CommandFactoryObject(), server.CommandFactoryObject());
    server.DeInit();
    EXPECT_EQ(Extension().C3POManager, nullptr);
    server.Init(manager);
    EXPECT_EQ(Extension().C3POManager, manager);

    IconFactory icons;
    for (const char *objClass : {"GW.MESSAGE.MAIL.FAX", "gw.message.mail.infax", "GW.MESSAGE.MAIL.SAVEDFAX", "GW.X"}) {
        SCOPED_TRACE(objClass);
        QString file;
        // Seeded with 7, so a class without fax icons leaves both values untouched, while the
        // three fax classes, matched regardless of case, get 0 and 1.
        qint32 unopened = 7;
        qint32 opened = 7;
        ASSERT_TRUE(icons.GetIcons(objClass, file, unopened, opened));
        EXPECT_EQ(file, "/opt/quorvane/lib/Quorvane_C3PO.so");
        const bool fax = QString(objClass) != "GW.X";
        EXPECT_EQ(unopened, fax ? 0 : 7);
        EXPECT_EQ(opened, fax ? 1 : 7);
    }
}

// One toolbar command used twice; the second time the client cannot start. The completion of the
// first run must not end the second run's wait at once.
TEST_F(CommandFactoryTest, CompletionOfAnEarlierRunDoesNotEndTheNextWait)
{
    const std::shared_ptr<Command> command = Command::CreateWithID(GWCOMMAND_NEW_FAX);
    command->Execute();
    EXPECT_EQ(command->LastOutcome(), TCommandOutcome::Completed);
    processes->ownRunning = false;
    processes->startWorks = false;
    // The second run cannot start the client, so it must wait the full kResponseLimitMs of virtual
    // time. If the first run's completion ended this wait, the elapsed time would be shorter, and
    // the only NewFax request would still be the one from the first run.
    const qint64 before = clock->now;
    command->Execute();
    EXPECT_EQ(command->LastOutcome(), TCommandOutcome::NotSent);
    EXPECT_EQ(clock->now - before, TAddinPipeChannel::kResponseLimitMs);
    EXPECT_EQ(commands(), QStringList{"NewFax"});
}
