/*
 * Exercises the in-memory mail-system simulator through the interfaces that client code uses:
 * sessions, accounts, folders, messages, attachments, address books, trash and filters. Each case
 * builds a fresh simulator with Create(). SetUp seeds it with two accounts, a shared folder for
 * the first account and one address book with a single field definition. login() opens a new
 * session and logs in, which gives the first account unless a loaded fixture names another user.
 * The cases cover one-based indexing, one store shared by all sessions, the send, trash and purge
 * cycle, visibility and proxy grants, filter escaping, injected faults, JSON fixtures, concurrent
 * threads, and the environment wrapper that follows the simulator's installed and running flags.
 */
#include "platform/groupwise/GroupWiseSimulator.h"
#include "platform/groupwise/GroupWiseException.h"
#include "platform/groupwise/GroupWiseSimulatorEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const QString kAnna = QStringLiteral("anna@example.org");
const QString kBoss = QStringLiteral("boss@example.org");

// Builds a message with only the subject set, for seeding folders.
TGWSimMessage subject(const QString &text)
{
    TGWSimMessage message;
    message.Subject = text;
    return message;
}

// Builds an address book entry with a display name and optional fields.
TGWSimEntry entry(const QString &name, const QList<TGWSimField> &fields = {})
{
    TGWSimEntry result;
    result.DisplayName = name;
    result.Fields = fields;
    return result;
}

class GroupWiseSimulatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim->AddAccount("Anna Berg", kAnna);
        sim->AddAccount("The Boss", kBoss);
        // With this folder the account has three folders in AllFolders, the shared one at index 3.
        sim->AddFolder(kAnna, "Shared faxes", kGWSharedToMe);
        // The book is number 1 and has one field definition; the cases below find entries in it.
        sim->AddAddressBook(kAnna, "Frequent Contacts", 1, {{0x3A23001E, "Fax Number", {}}});
    }

    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value. A failed login hands a null account back to the caller.
    IGWAccountPtr login()
    {
        const IGWAccountPtr account = sim->NewSession()->Login();
        EXPECT_TRUE(account);
        return account;
    }

    // Returns the path even if the open failed; the failure is recorded by the EXPECT.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
    // Initialized per fixture object, so state never carries over from one case to the next.
    std::shared_ptr<TGroupWiseSimulator> sim = TGroupWiseSimulator::Create();
};

TEST_F(GroupWiseSimulatorTest, CollectionsCountFromOne)
{
    sim->AddMessage(kAnna, TGroupWiseSimulator::kMailbox, subject("first"));
    sim->AddMessage(kAnna, TGroupWiseSimulator::kMailbox, subject("second"));
    const IGWMessagesPtr messages = login()->Mailbox()->Messages();
    ASSERT_EQ(messages->Count(), 2);
    EXPECT_EQ(messages->Item(1)->Subject(), "first");
    EXPECT_EQ(messages->Item(2)->Subject(), "second");
    // Indexes run from 1 to Count, so both 0 and Count+1 throw.
    EXPECT_THROW(messages->Item(0), TGroupWiseException);
    EXPECT_THROW(messages->Item(3), TGroupWiseException);
    const std::shared_ptr<IGWFolders> folders = login()->AllFolders();
    ASSERT_EQ(folders->Count(), 3);
    EXPECT_EQ(folders->Item(1)->Name(), TGroupWiseSimulator::kMailbox);
    EXPECT_EQ(folders->Item(3)->Shared(), kGWSharedToMe);

    const IGWAccountPtr account = login();
    const IGWMessagePtr draft = account->Mailbox()->Messages()->Add("GW.MESSAGE.MAIL.FAX");
    draft->Recipients()->Add("fax@server");
    ASSERT_TRUE(draft->Attachments()->Add(writeFile("page.tif", "II*")));
    const IGWAddressBookPtr book = account->AddressBooks()->Item(1);
    struct TCollection
    {
        const char *name;
        int count;
        std::function<void(int)> item;
    };
    // The same bounds rule applied to every other collection. For each one, index count works and
    // 0 and count+1 throw.
    const std::vector<TCollection> collections = {
        {"folders", folders->Count(), [&](int i) { folders->Item(i); }},
        {"books", account->AddressBooks()->Count(), [&](int i) { account->AddressBooks()->Item(i); }},
        {"recipients", draft->Recipients()->Count(), [&](int i) { draft->Recipients()->Item(i); }},
        {"attachments", draft->Attachments()->Count(), [&](int i) { draft->Attachments()->Item(i); }},
        {"fields", book->FieldDefinitions()->Count(), [&](int i) { book->FieldDefinitions()->Item(i); }},
    };
    for (const TCollection &c : collections) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.count, 1);
        EXPECT_NO_THROW(c.item(c.count));
        EXPECT_THROW(c.item(0), TGroupWiseException);
        EXPECT_THROW(c.item(c.count + 1), TGroupWiseException);
    }
}

TEST_F(GroupWiseSimulatorTest, SessionsShareOneStore)
{
    const IGWAccountPtr gui = login();
    const IGWAccountPtr loader = login();
    // Every Login on a new session is counted.
    EXPECT_EQ(sim->Logins(), 2);
    const IGWMessagePtr draft = gui->WorkFolder()->Messages()->Add("GW.MESSAGE.MAIL.SAVEDFAX");
    draft->SetSubject("kept");
    // A change made through one session can be read at once by the other, because both use the
    // same store.
    EXPECT_EQ(loader->GetMessage(draft->MessageID())->Subject(), "kept");
    EXPECT_EQ(loader->WorkFolder()->Messages()->Count(), 1);
}

TEST_F(GroupWiseSimulatorTest, SendSpoolsTheMessageAndLeavesATrashEntryUnderItsId)
{
    const IGWAccountPtr account = login();
    const IGWMessagePtr message = account->Mailbox()->Messages()->Add("GW.MESSAGE.MAIL.FAX");
    // A new message starts as a draft. Send turns it into an outgoing message, which is why a
    // second Send throws.
    EXPECT_EQ(message->BoxType(), gwbDraft);
    EXPECT_EQ(message->ClassName(), "GW.MESSAGE.MAIL.FAX");
    message->SetSubject("Order");
    message->SetBodyText("Body");
    message->SetFromText("Sales");
    message->Recipients()->Add("fax@server");
    ASSERT_TRUE(message->Attachments()->Add(writeFile("page.tif", "II*pages")));
    const QString id = message->MessageID();

    message->Send();
    const QList<TGWSentRecord> spool = sim->Spool();
    ASSERT_EQ(spool.size(), 1);
    EXPECT_EQ(spool[0].ClassName, "GW.MESSAGE.MAIL.FAX");
    EXPECT_EQ(spool[0].Recipients, QStringList{"fax@server"});
    EXPECT_EQ(spool[0].Subject, "Order");
    EXPECT_EQ(spool[0].BodyText, "Body");
    EXPECT_EQ(spool[0].FromText, "Sales");
    ASSERT_EQ(spool[0].Attachments.size(), 1);
    EXPECT_EQ(spool[0].Attachments[0].FileName, "page.tif");
    EXPECT_EQ(spool[0].Attachments[0].Bytes, QByteArray("II*pages"));
    // Sending leaves a trash entry under the message's id, while the message itself stays
    // reachable.
    EXPECT_EQ(sim->TrashIds(kAnna), QStringList{id});
    EXPECT_EQ(message->BoxType(), gwbOutgoing);
    EXPECT_THROW(message->Send(), TGroupWiseException); // only drafts go out

    // Remove to the trash, then purge.
    ASSERT_TRUE(account->Trash()->TrashEntries()->ItemEx(id));
    // Deleting only the trash entry leaves the message in the mailbox. Deleting the message then
    // moves its id back to the trash, and a second delete there purges it for good.
    account->Trash()->TrashEntries()->ItemEx(id)->Delete();
    EXPECT_TRUE(sim->TrashIds(kAnna).isEmpty());
    message->Delete();
    EXPECT_TRUE(sim->Messages(kAnna, TGroupWiseSimulator::kMailbox).isEmpty());
    EXPECT_EQ(sim->TrashIds(kAnna), QStringList{id});
    account->Trash()->TrashEntries()->ItemEx(id)->Delete();
    EXPECT_TRUE(sim->TrashIds(kAnna).isEmpty());
    EXPECT_FALSE(account->Trash()->TrashEntries()->ItemEx(id));
    EXPECT_THROW(message->Subject(), TGroupWiseException); // gone for good
}

TEST_F(GroupWiseSimulatorTest, GetMessageKnowsOnlyTheAccountsOwnFoldersAndProxyNeedsAGrant)
{
    const QString own = sim->AddMessage(kAnna, TGroupWiseSimulator::kMailbox, subject("own"));
    const QString shared = sim->AddMessage(kAnna, "Shared faxes", subject("shared"));
    const QString bosses = sim->AddMessage(kBoss, TGroupWiseSimulator::kMailbox, subject("boss"));
    const IGWAccountPtr account = login();
    EXPECT_EQ(account->GetMessage(own)->Subject(), "own");
    // GetMessage finds only messages in the account's own folders; the shared one is reached
    // through its folder with ItemById.
    EXPECT_THROW(account->GetMessage(shared), TGroupWiseException);
    EXPECT_THROW(account->GetMessage(bosses), TGroupWiseException);
    EXPECT_THROW(account->GetMessage("no such id"), TGroupWiseException);
    EXPECT_EQ(account->AllFolders()->Item(3)->Messages()->ItemById(shared)->Subject(), "shared");
    EXPECT_EQ(account->AllMessages()->Count(), 1); // shared folders are not the account's own

    EXPECT_FALSE(account->Proxy(kBoss));
    sim->GrantProxy(kAnna, kBoss);
    // The grant is found even though the address differs in letter case.
    const IGWAccountPtr proxied = account->Proxy("BOSS@example.org");
    ASSERT_TRUE(proxied);
    EXPECT_EQ(proxied->GetMessage(bosses)->Subject(), "boss");
    EXPECT_EQ(proxied->Owner().DisplayName, "The Boss");
}

TEST_F(GroupWiseSimulatorTest, FindTakesFiltersAsValues)
{
    sim->AddEntry(kAnna, "Frequent Contacts", entry("Anna Lind"));
    sim->AddEntry(kAnna, "Frequent Contacts", entry("Bert", {{1, "E-Mail Address", "bert@example.org"}}));
    const IGWAddressBookEntriesPtr entries = login()->AddressBooks()->Item(1)->AddressBookEntries();

    struct Case
    {
        TGWFilter filter;
        QStringList names;
    };
    const Case cases[] = {
        {TGWFilter::Name("anna"), {"Anna Lind"}},
        {TGWFilter::Field("E-Mail Address", "BERT@example.org"), {"Bert"}},
        {TGWFilter::Field("Fax Number", "bert@example.org"), {}},
        // Text that would widen a filter expression is only a value here.
        {TGWFilter::Name("x\") OR (Name MATCHES \""), {}},
    };
    for (const Case &c : cases) {
        const IGWAddressBookEntriesPtr found = entries->Find(c.filter);
        QStringList names;
        // A null result from Find counts as no matches.
        for (int i = 1; found && i <= found->Count(); ++i)
            names << found->Item(i)->DisplayName();
        // On failure the message shows the rendered filter text.
        EXPECT_EQ(names, c.names) << c.filter.Text().toStdString();
    }
    // Every Find call records its filter, so the four cases leave four entries. The last one keeps
    // the injected text unchanged as its value.
    EXPECT_EQ(sim->Filters().size(), 4);
    EXPECT_EQ(sim->Filters()[3].Value, "x\") OR (Name MATCHES \"");

    EXPECT_EQ(TGWFilter::Name("Anna").Text(), "(Name MATCHES \"Anna\")");
    EXPECT_EQ(TGWFilter::Field("GUID", "a\"b\\").Text(), "(<GUID> MATCHES \"a\\\"b\\\\\")");
    // true selects outgoing mail and false selects incoming; both require a file attachment.
    EXPECT_EQ(TGWFilter::BoxWithFileAttachment(true).Text(), "(BOX_TYPE=OUTGOING) AND (ATTACHMENT_TYPE=FILE)");
    EXPECT_EQ(TGWFilter::BoxWithFileAttachment(false).Text(), "(BOX_TYPE=INCOMING) AND (ATTACHMENT_TYPE=FILE)");
}

TEST_F(GroupWiseSimulatorTest, InjectedFaults)
{
    const QString id = sim->AddMessage(kAnna, TGroupWiseSimulator::kMailbox, subject("s"));
    struct Case
    {
        const char *member;
        std::function<void(const IGWAccountPtr &)> call;
    };
    const Case cases[] = {
        {"Account.GetMessage", [&](const IGWAccountPtr &a) { a->GetMessage(id); }},
        {"Message.Subject", [&](const IGWAccountPtr &a) { a->GetMessage(id)->Subject(); }},
        {"Message.Send", [&](const IGWAccountPtr &a) { a->Mailbox()->Messages()->Add("X")->Send(); }},
        {"Attachments.Add", [&](const IGWAccountPtr &a) { a->GetMessage(id)->Attachments()->Add("/nonexistent"); }},
        {"TrashEntries.ItemEx", [&](const IGWAccountPtr &a) { a->Trash()->TrashEntries()->ItemEx(id); }},
        {"Entries.Find",
         [&](const IGWAccountPtr &a) { a->AddressBooks()->Item(1)->AddressBookEntries()->Find(TGWFilter::Name("x")); }},
    };
    const IGWAccountPtr account = login();
    for (const Case &c : cases) {
        // ThrowOn makes the named member throw with the given text, and an empty text clears it
        // again. The second call must then succeed.
        sim->ThrowOn(c.member, QStringLiteral("broken %1").arg(c.member));
        try {
            c.call(account);
            // Reached only when the call did not throw.
            ADD_FAILURE() << c.member << " did not throw";
        } catch (const TGroupWiseException &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("broken %1").arg(c.member));
        }
        sim->ThrowOn(c.member, QString());
        EXPECT_NO_THROW(c.call(account)) << c.member;
    }

    sim->SetLoginFails(true);
    // While logins are set to fail, Login returns null instead of throwing.
    EXPECT_FALSE(sim->NewSession()->Login());
    sim->SetLoginFails(false);

    for (const char *member : {"Messages.Add", "Account.Mailbox", "Account.AddressBooks", "Account.Trash"}) {
        // AnswerNothingOn makes the named member return null, and false turns that off. The &&
        // chain short-circuits, so one null makes the whole expression false without touching what
        // follows it.
        sim->AnswerNothingOn(member);
        EXPECT_FALSE(account->Mailbox() && account->Mailbox()->Messages()->Add("X") && account->AddressBooks() &&
                     account->Trash())
            << member;
        sim->AnswerNothingOn(member, false);
    }

    const IGWMessagePtr message = account->Mailbox()->Messages()->Add("GW.MESSAGE.MAIL.FAX");
    // The refusal matches "refused.pdf" despite the different case, and the refused Add returns
    // false.
    sim->RefuseAttachment("Refused.PDF");
    EXPECT_FALSE(message->Attachments()->Add(writeFile("refused.pdf", "x")));
    EXPECT_TRUE(message->Attachments()->Add(writeFile("taken.pdf", "x")));

    // With this off, a sent message leaves no trash entry behind.
    sim->SetSendLeavesTrashEntry(false);
    message->Send();
    EXPECT_FALSE(account->Trash()->TrashEntries()->ItemEx(message->MessageID()));
}

TEST_F(GroupWiseSimulatorTest, FixtureSeedsAccountsFoldersAndBooks)
{
    // "user" selects who logs in, "shared": 2 is expected to read back as kGWSharedToMe, and the
    // group entry lists its member by id. The base64 attachment must be saved as raw bytes.
    const QByteArray json = R"({
      "user": "carl@example.org",
      "accounts": [{
        "name": "Carl", "email": "carl@example.org", "proxyFor": ["anna@example.org"],
        "folders": [
          {"name": "Mailbox", "messages": [{"id": "M1", "subject": "Hello", "boxType": 1,
            "sender": {"name": "Dora", "email": "dora@example.org"},
            "attachments": [{"name": "a.txt", "text": "abc"}, {"name": "b.bin", "base64": "AAE="}]}]},
          {"name": "Team", "shared": 2}
        ],
        "addressBooks": [{"name": "Carl's book", "objType": 1, "fields": [{"id": 1, "name": "Fax Number"}],
          "entries": [{"id": "g", "objType": 4, "displayName": "Team", "members": ["p"]},
                      {"id": "p", "displayName": "Pia", "revision": 7,
                       "fields": [{"id": 1, "name": "Fax Number", "value": "+49 1"}]}]}]
      }]})";
    QString reason;
    ASSERT_TRUE(sim->LoadFixture(QJsonDocument::fromJson(json).object(), reason)) << reason.toStdString();
    const IGWAccountPtr account = login();
    EXPECT_EQ(account->Owner().EmailAddress, "carl@example.org");
    const IGWMessagePtr message = account->GetMessage("M1");
    EXPECT_EQ(message->Sender().DisplayName, "Dora");
    EXPECT_EQ(message->Attachments()->Count(), 2);
    const QString saved = dir.filePath("b.bin");
    message->Attachments()->Item(2)->Save(saved);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved file must hold the decoded bytes, not the base64 text.
    EXPECT_EQ(file.readAll(), QByteArray("\0\1", 2));
    EXPECT_TRUE(account->Proxy(kAnna));
    EXPECT_EQ(account->AllFolders()->Item(3)->Shared(), kGWSharedToMe);
    const IGWAddressBookEntryPtr group = account->AddressBooks()->Item(1)->AddressBookEntries()->Item(1);
    ASSERT_TRUE(group->Members());
    EXPECT_EQ(group->Members()->Item(1)->DisplayName(), "Pia");
    EXPECT_EQ(group->Members()->Item(1)->RevisionNumber(), "7");
    // The field is looked up by name regardless of case.
    EXPECT_EQ(group->Members()->Item(1)->Fields()->ItemByName("fax number", 1)->Value(), "+49 1");

    // An account without an email address is rejected, and the reason says why.
    EXPECT_FALSE(
        sim->LoadFixture(QJsonDocument::fromJson(R"({"accounts": [{"name": "no address"}]})").object(), reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(sim->LoadFixtureFile(dir.filePath("missing.json"), reason));
}

// Four threads, each with its own session, run 50 cycles of add, send, delete and purge. That
// makes 200 spool records, with mailbox and trash empty at the end.
TEST_F(GroupWiseSimulatorTest, SessionsOnSeveralThreadsKeepTheStoreWhole)
{
    constexpr int kThreads = 4;
    constexpr int kMessages = 50;
    QList<QThread *> threads;
    for (int t = 0; t < kThreads; ++t)
        threads << QThread::create([this] {
            const IGWAccountPtr account = sim->NewSession()->Login();
            for (int i = 0; i < kMessages; ++i) {
                const IGWMessagePtr message = account->Mailbox()->Messages()->Add("GW.MESSAGE.MAIL.FAX");
                message->Recipients()->Add("x");
                message->Send();
                message->Delete();
                account->Trash()->TrashEntries()->ItemEx(message->MessageID())->Delete();
            }
        });
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        // Each thread is waited for before it is deleted, and the checks below run only after all
        // of them have finished.
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(sim->Spool().size(), kThreads * kMessages);
    EXPECT_TRUE(sim->Messages(kAnna, TGroupWiseSimulator::kMailbox).isEmpty());
    EXPECT_TRUE(sim->TrashIds(kAnna).isEmpty());
}

TEST_F(GroupWiseSimulatorTest, EnvironmentFollowsTheSimulator)
{
    TGroupWiseSimulatorEnvironment environment(sim);
    EXPECT_TRUE(environment.IsSessionClassRegistered());
    EXPECT_TRUE(environment.RunningProcessNames()->contains("grpwise.exe"));
    // The account comes back wrapped in a QVariant. AccountOf unwraps it and yields null for a
    // variant that holds anything else.
    const QVariant account = environment.CreateSessionAndLogin();
    ASSERT_TRUE(GroupWiseObjects::AccountOf(account));
    EXPECT_EQ(GroupWiseObjects::AccountOf(account)->Owner().EmailAddress, kAnna);
    EXPECT_FALSE(GroupWiseObjects::AccountOf(QVariant(5)));
    environment.ExecuteCommanderCommand("Refresh()");
    EXPECT_EQ(environment.ExecuteCommanderCommand("EnvUserID(1)"), "anna");
    // Commander commands are recorded in the order they were run.
    EXPECT_EQ(sim->CommanderCommands(), QStringList({"Refresh()", "EnvUserID(1)"}));

    sim->SetLoginFails(true);
    EXPECT_FALSE(environment.CreateSessionAndLogin().isValid());
    sim->SetRunning(false);
    // Once the simulator is no longer running, commander commands throw. Once it is no longer
    // installed, the session class is unregistered and no session can be created.
    EXPECT_THROW(environment.ExecuteCommanderCommand("Refresh()"), std::runtime_error);
    sim->SetInstalled(false);
    EXPECT_FALSE(environment.IsSessionClassRegistered());
    EXPECT_FALSE(environment.CreateSession());
}

} // namespace
