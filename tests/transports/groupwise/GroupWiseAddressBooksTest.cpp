/*
 * Checks the GroupWise transport's address-book features against a simulated backend: listing
 * books, their types and field names, loading entries on a worker thread, progress reporting,
 * lookup by name, group members, fax lookup by e-mail, and the contacts cache. The fixture's SetUp
 * fills three books for the account kAnna. The `load` helper and `waitForEntries` turn the
 * transport's asynchronous thread result into an owned entry list. The last test wires a
 * TContactsStorage to the transport through delegates, so that cache reloads go through the same
 * load threads.
 */
#include "tests/transports/groupwise/GroupWiseTransportFixture.h"

#include "transports/addressbooks/AddressBookEntries.h"
#include "transports/addressbooks/ContactsStorage.h"
#include "transports/groupwise/ThreadGetAddressBookEntries.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <functional>

namespace {

const QString kPersonal = QStringLiteral("Frequent Contacts");
const QString kSystem = QStringLiteral("Novell GroupWise Address Book");
const QString kLdap = QStringLiteral("Novell LDAP Directory");

// Field definitions shared by every simulated book; each entry in a test can only carry values
// under these IDs.
const QList<TGWSimField> kDefinitions = {{1001, "Fax Number", {}},
                                         {1002, "Phone Number", {}},
                                         {1003, "Company", {}},
                                         {1004, "E-Mail Address", {}},
                                         {1005, "GUID", {}}};

// Builds a simulated entry that carries only the fax and e-mail fields, so provider fields such as
// Phone or Company stay empty unless a test appends them. An empty id is passed through unchanged.
TGWSimEntry contact(const QString &id, const QString &name, const QString &email, const QString &faxNumber,
                    int objType = gwoUser)
{
    TGWSimEntry entry;
    entry.Id = id;
    entry.ObjType = objType;
    entry.DisplayName = name;
    entry.EmailAddress = email;
    entry.Fields = {{1001, "Fax Number", faxNumber}, {1004, "E-Mail Address", email}};
    return entry;
}

// Joins a load thread and hands its result to the caller. The thread is put in a unique_ptr before
// waiting, so it is deleted on every path after the cast succeeds, even when the 10-second wait
// times out. The thread's error replaces the caller's error, and ownership of the entries moves to
// the caller.
std::unique_ptr<TAddressBookEntries> waitForEntries(QThread *thread, TErrorObject &error)
{
    auto *load = dynamic_cast<TThreadGetAddressBookEntries *>(thread);
    EXPECT_TRUE(load);
    if (!load)
        return nullptr;
    const std::unique_ptr<QThread> owned(thread);
    EXPECT_TRUE(thread->wait(10000));
    EXPECT_TRUE(load->IsThreadTerminated());
    error = load->Error();
    return std::unique_ptr<TAddressBookEntries>(load->TakeAddressBookEntries());
}

// A null list yields an empty QStringList, so tests can compare names even when a failed load
// delivered nothing.
QStringList names(const TAddressBookEntries *entries)
{
    QStringList result;
    for (const TAddressBookEntryPtr &entry : entries ? entries->Entries() : TAddressBookEntryList())
        result << entry->ContactName();
    return result;
}

class GroupWiseAddressBooksTest : public GroupWiseTransportTest
{
protected:
    // The personal book holds a user with extra fields and revision 4, a resource, a group whose
    // members are anna and zed and which has a GUID, an entry of ObjType 8, and a second user. The
    // system book and the LDAP book each hold one user, and tests use them to see which books a
    // search reaches.
    void SetUp() override
    {
        GroupWiseTransportTest::SetUp();
        sim->AddAddressBook(kAnna, kPersonal, 1, kDefinitions);
        TGWSimEntry anna = contact("anna", "Anna Lind", "anna.lind@example.org", "+49 1");
        anna.EmailType = "SMTP";
        anna.Revision = "4";
        anna.Fields << TGWSimField{1002, "Phone Number", "+49 11"} << TGWSimField{1003, "Company", "Lind AG"};
        sim->AddEntry(kAnna, kPersonal, anna);
        sim->AddEntry(kAnna, kPersonal, contact("bert", "Bert", "bert@example.org", "+49 2", gwoResource));
        TGWSimEntry team = contact("team", "Team", "", "", gwoGroup);
        team.Fields << TGWSimField{1005, "GUID", "{G-1}"};
        team.MemberIds = {"anna", "zed"};
        sim->AddEntry(kAnna, kPersonal, team);
        sim->AddEntry(kAnna, kPersonal, contact("printer", "Printer", "", "", 8));
        sim->AddEntry(kAnna, kPersonal, contact("zed", "Zed", "zed@example.org", "+49 26"));
        sim->AddAddressBook(kAnna, kSystem, 2, kDefinitions);
        sim->AddEntry(kAnna, kSystem, contact("carla", "Carla", "carla@example.org", "+49 3"));
        sim->AddAddressBook(kAnna, kLdap, 2, kDefinitions);
        sim->AddEntry(kAnna, kLdap, contact("dora", "Dora", "dora@example.org", "+49 4"));
    }

    // GetAddressBookEntries must succeed and leave `entries` null, because the entries arrive only
    // through the returned thread, which `waitForEntries` then joins and deletes.
    std::unique_ptr<TAddressBookEntries> load(const QString &book, TGetAddressBookEntriesType type, TErrorObject &error)
    {
        TAddressBookEntries *entries = nullptr;
        QThread *thread = nullptr;
        EXPECT_TRUE(transport->GetAddressBookEntries(book, entries, thread, error, nullptr, type));
        EXPECT_FALSE(entries); // delivered by the thread
        return waitForEntries(thread, error);
    }
};

TEST_F(GroupWiseAddressBooksTest, BookListTypeAndFieldNames)
{
    QStringList *raw = nullptr;
    TErrorObject error;
    // The transport allocates the list and the caller must delete it, hence the unique_ptr.
    ASSERT_TRUE(transport->GetAddressBookList(raw, error));
    std::unique_ptr<QStringList> books(raw);
    // Books are listed in the order the simulator received them.
    EXPECT_EQ(*books, QStringList({kPersonal, kSystem, kLdap}));

    EXPECT_EQ(transport->GetAddressBookType(kPersonal, error), abtPersonal);
    EXPECT_EQ(transport->GetAddressBookType(kSystem, error), abtSystem);
    EXPECT_EQ(transport->GetAddressBookType("Missing", error), abtUnknown);

    TAddressBookFieldNames fields;
    ASSERT_TRUE(transport->GetLocalFieldNamesFromProvider(kPersonal, fields, error));
    ASSERT_EQ(fields.size(), kDefinitions.size());
    EXPECT_EQ(fields[0].ID, 1001);
    EXPECT_EQ(fields[0].NameLocal, "Fax Number");
    // A lookup that fails still clears the output list, as the isEmpty check below shows.
    EXPECT_FALSE(transport->GetLocalFieldNamesFromProvider("Missing", fields, error));
    EXPECT_TRUE(fields.isEmpty());

    // Each AnswerNothingOn switch is turned off again with `false` before the next one, so exactly
    // one call answers null at a time.
    sim->AnswerNothingOn("AddressBook.FieldDefinitions");
    EXPECT_FALSE(transport->GetLocalFieldNamesFromProvider(kPersonal, fields, error));
    EXPECT_EQ(error.FErrorMessage, text(216));
    sim->AnswerNothingOn("AddressBook.FieldDefinitions", false);
    // A backend answering a null field definition or address book is an error, not a crash.
    sim->AnswerNothingOn("Fields.Item");
    error = TErrorObject();
    EXPECT_FALSE(transport->GetLocalFieldNamesFromProvider(kPersonal, fields, error));
    EXPECT_EQ(error.FErrorMessage, text(216));
    EXPECT_TRUE(fields.isEmpty());
    sim->AnswerNothingOn("Fields.Item", false);
    sim->AnswerNothingOn("AddressBooks.Item");
    // A null book item makes the type unknown instead of reporting an error.
    EXPECT_EQ(transport->GetAddressBookType(kPersonal, error), abtUnknown);
    sim->AnswerNothingOn("AddressBooks.Item", false);
    sim->AnswerNothingOn("Account.AddressBooks");
    EXPECT_FALSE(transport->GetAddressBookList(raw, error));
    books.reset(raw);
    EXPECT_EQ(error.FErrorMessage, text(208));
    EXPECT_EQ(transport->GetAddressBookType(kPersonal, error), abtUnknown);
    sim->AnswerNothingOn("Account.AddressBooks", false);

    sim->ThrowOn("Account.AddressBooks", "offline");
    error = TErrorObject();
    EXPECT_FALSE(transport->GetAddressBookList(raw, error));
    books.reset(raw); // the caller owns the list whatever the result
    EXPECT_TRUE(books->isEmpty());
    // The message joins the exception text with a generic text and the reporting method's name.
    EXPECT_EQ(error.FErrorMessage,
              "TGroupWiseException: offline (" + text(200) + " TGroupWiseTransport.GetAdressBookList).");
}

TEST_F(GroupWiseAddressBooksTest, EntriesComeFromALoadThreadWithItsOwnSession)
{
    const int logins = sim->Logins();
    TErrorObject error;
    std::unique_ptr<TAddressBookEntries> entries = load(kPersonal, rtFullLoad, error);
    // One extra login shows that the thread opened its own session instead of reusing the
    // transport's.
    EXPECT_EQ(sim->Logins(), logins + 1);
    EXPECT_EQ(error.FErrorLevel, elNoError);
    // Entries come back in the order the simulator holds them, and an entry whose ObjType is 8 is
    // absent.
    ASSERT_EQ(names(entries.get()), QStringList({"Anna Lind", "Bert", "Team", "Zed"})); // ObjType 8 left out
    const TAddressBookEntryPtr anna = entries->Entries()[0];
    EXPECT_EQ(anna->Email(), "anna.lind@example.org");
    EXPECT_EQ(anna->EmailType(), "SMTP");
    EXPECT_EQ(anna->Revision(), "4");
    EXPECT_EQ(anna->FaxNumber(), "+49 1");
    EXPECT_EQ(anna->Phone(), "+49 11");
    EXPECT_EQ(anna->Organization(), "Lind AG");
    EXPECT_EQ(anna->GetFieldValue("Company", "none"), "Lind AG");
    EXPECT_EQ(anna->GetFieldID("Company"), 1003);
    EXPECT_EQ(anna->EntryType(), etUser);
    // A resource entry maps to etCompany, and a group entry maps to etGroup.
    EXPECT_EQ(entries->Entries()[1]->EntryType(), etCompany);
    EXPECT_EQ(entries->Entries()[2]->EntryType(), etGroup);

    // A cache check needs no provider fields.
    entries = load(kPersonal, rtCacheCheck, error);
    ASSERT_EQ(entries->Count(), 4);
    // The fax number still comes through in a cache check, but Company, a provider field, falls
    // back to the supplied default.
    EXPECT_EQ(entries->Entries()[0]->FaxNumber(), "+49 1");
    EXPECT_EQ(entries->Entries()[0]->GetFieldValue("Company", "none"), "none");

    TAddressBookEntries *none = nullptr;
    QThread *thread = nullptr;
    // For an unknown book the call fails before starting a thread, so `thread` stays null and
    // nothing needs to be joined.
    EXPECT_FALSE(transport->GetAddressBookEntries("Missing", none, thread, error, nullptr, rtFullLoad));
    EXPECT_FALSE(thread);
}

TEST_F(GroupWiseAddressBooksTest, ProgressRoundsHalvesToEven)
{
    struct Case
    {
        int entries;
        QList<int> progress;
    };
    // Progress is the rounded percentage of entries done, with halves going to the even neighbour.
    // For 8 entries, 1/8 gives 12.5 and rounds to 12, 3/8 gives 37.5 and rounds to 38, and 5/8
    // gives 62.5 and rounds to 62. For 3 entries the values are 33.3 and 66.7. An empty book
    // reports only the final 100.
    const Case cases[] = {
        {3, {33, 67, 100}},
        {8, {12, 25, 38, 50, 62, 75, 88, 100}},
        {0, {100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        const QString book = QStringLiteral("Book %1").arg(c.entries);
        sim->AddAddressBook(kAnna, book, 1, kDefinitions);
        for (int i = 0; i < c.entries; ++i)
            sim->AddEntry(kAnna, book, contact({}, QStringLiteral("P%1").arg(i), {}, {}));
        QStringList *raw = nullptr;
        TErrorObject error;
        transport->GetAddressBookList(raw, error);
        // The thread takes a 1-based book position, so the list index is shifted by one.
        const int index = int(raw->indexOf(book)) + 1;
        delete raw;

        // std::nullopt in place of a name list makes this a full load of the book.
        TThreadGetAddressBookEntries thread(index, book, std::nullopt, rtFullLoad);
        QList<int> seen;
        // The connection is direct, so the slot runs on the worker thread. `seen` is read only
        // after wait() has returned.
        QObject::connect(
            &thread, &TThreadGetAddressBookEntries::ProgressChanged, &thread, [&seen](int value) { seen << value; },
            Qt::DirectConnection);
        thread.start();
        ASSERT_TRUE(thread.wait(10000));
        EXPECT_EQ(seen, c.progress);
        EXPECT_EQ(thread.Progress(), 100);
        std::unique_ptr<TAddressBookEntries> entries(thread.TakeAddressBookEntries());
        EXPECT_EQ(entries->Count(), c.entries);
    }
}

TEST_F(GroupWiseAddressBooksTest, RequestedNamesTakeEveryExactMatch)
{
    // These entries check the matching rules: "anna lind" differs only in case and is expected in
    // the result, while "Anna Lindqvist" only starts with the name and is expected to be left out.
    sim->AddEntry(kAnna, kPersonal, contact("anna2", "anna lind", "anna@other.example.org", "+49 5"));
    sim->AddEntry(kAnna, kPersonal, contact("annaq", "Anna Lindqvist", "aq@example.org", "+49 6"));
    TThreadGetAddressBookEntries thread(1, kPersonal, QStringList({"Anna Lind", "Nobody", "Zed", "Nemo"}), rtFullLoad);
    QList<int> seen;
    QObject::connect(
        &thread, &TThreadGetAddressBookEntries::ProgressChanged, &thread, [&seen](int value) { seen << value; },
        Qt::DirectConnection);
    thread.start();
    ASSERT_TRUE(thread.wait(10000));
    std::unique_ptr<TAddressBookEntries> entries(thread.TakeAddressBookEntries());
    EXPECT_EQ(names(entries.get()), QStringList({"Anna Lind", "anna lind", "Zed"}));
    EXPECT_EQ(seen, QList<int>({25, 50, 100})); // names not found add nothing
    const QList<TGWFilter> filters = sim->Filters();
    ASSERT_FALSE(filters.isEmpty());
    // The first backend search is a name filter for the first requested name, not a scan of the
    // whole book.
    EXPECT_EQ(filters[0], TGWFilter::Name("Anna Lind"));

    // An empty name list still produces an entry list, with zero entries, instead of null.
    TThreadGetAddressBookEntries empty(1, kPersonal, QStringList(), rtFullLoad);
    empty.start();
    ASSERT_TRUE(empty.wait(10000));
    entries.reset(empty.TakeAddressBookEntries());
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->Count(), 0);
}

TEST_F(GroupWiseAddressBooksTest, LoadThreadWithoutLoginEndsWithACriticalError)
{
    sim->SetLoginFails(true);
    TErrorObject error;
    std::unique_ptr<TAddressBookEntries> entries = load(kPersonal, rtFullLoad, error);
    // A failed login ends the thread with a critical error and no entries.
    EXPECT_EQ(error.FErrorLevel, elCritical);
    EXPECT_EQ(error.FErrorMessage, text(202));
    EXPECT_EQ(names(entries.get()), QStringList());

    // A broken entry is a warning-level error; the others still come.
    sim->SetLoginFails(false);
    sim->ThrowOn("Entry.DisplayName", "unreadable");
    entries = load(kPersonal, rtFullLoad, error);
    // Every entry's DisplayName throws here, so no names are expected, yet the error level stays
    // elError rather than elCritical.
    EXPECT_EQ(error.FErrorLevel, elError);
    EXPECT_EQ(error.FErrorMessage, "TGroupWiseException: unreadable (" + text(200) +
                                       " TThreadGetAddressBookEntries.CreateAddressBookEntry).");
    EXPECT_EQ(names(entries.get()), QStringList());
}

TEST_F(GroupWiseAddressBooksTest, GroupMembers)
{
    TErrorObject error;
    std::unique_ptr<TAddressBookEntries> entries = load(kPersonal, rtFullLoad, error);
    const TAddressBookEntryPtr team = entries->Entries()[2];
    ASSERT_EQ(team->ContactName(), "Team");

    struct Case
    {
        const char *name;
        std::function<TAddressBookEntry()> group;
        bool result;
        QStringList members;
        QString message;
    };
    const auto named = [](const QString &name) {
        return [name] {
            TAddressBookEntry entry;
            entry.SetContactName(name);
            entry.SetEntryType(etGroup);
            return entry;
        };
    };
    // "by GUID" passes the loaded Team entry, which the backend finds through its GUID field
    // (checked after the loop). The other cases pass a bare group entry that has only a name. Bert
    // is a resource, so it exists but is not a group. Even on failure the output list is non-null.
    const Case cases[] = {
        {"by GUID", [team] { return *team; }, true, {"Anna Lind", "Zed"}, {}},
        {"by name", named("Team"), true, {"Anna Lind", "Zed"}, {}},
        {"not found", named("Nobody"), false, {}, text(210) + ": \"Nobody\""},
        {"not a group", named("Bert"), false, {}, text(211) + ": \"Bert\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TAddressBookEntries *raw = nullptr;
        error = TErrorObject();
        EXPECT_EQ(transport->GetGroupMembers(kPersonal, c.group(), *entries, raw, error), c.result);
        std::unique_ptr<TAddressBookEntries> members(raw);
        ASSERT_TRUE(members);
        EXPECT_EQ(names(members.get()), c.members);
        EXPECT_EQ(error.FErrorMessage, c.message);
    }
    // The GUID {G-1} set on Team in SetUp is what the group lookup searched by.
    EXPECT_TRUE(sim->Filters().contains(TGWFilter::Field("GUID", "{G-1}")));

    // A member found among the given entries is that same entry.
    TAddressBookEntries *raw = nullptr;
    // Only Anna is offered as a known entry, so Zed has to be fetched again. The comparisons below
    // are pointer comparisons, which tell a reused entry apart from a newly built one.
    TAddressBookEntries onlyAnna(TAddressBookEntryList{entries->Entries()[0]});
    const bool found = transport->GetGroupMembers(kPersonal, *team, onlyAnna, raw, error);
    std::unique_ptr<TAddressBookEntries> members(raw);
    ASSERT_TRUE(found);
    ASSERT_EQ(members->Count(), 2);
    EXPECT_EQ(members->Entries()[0], entries->Entries()[0]);
    EXPECT_NE(members->Entries()[1], entries->Entries()[3]);
    EXPECT_EQ(members->Entries()[1]->GetFieldValue("Fax Number", {}), "+49 26");
}

TEST_F(GroupWiseAddressBooksTest, FindFaxnumber)
{
    struct Case
    {
        QString email;
        QString faxNumber;
        bool notFoundText;
    };
    // FindFaxnumber returns true even when nothing is found. The not-found text, checked through
    // `notFoundText`, is set for every address that is missing from the personal book, even when a
    // later book supplies the number, as Carla's does. The output is overwritten from "stale" in
    // every case.
    const Case cases[] = {
        {"anna.lind@example.org", "+49 1", false},
        {"carla@example.org", "+49 3", true}, // not in the first book
        {"dora@example.org", "", true},       // only in the directory, which is never searched
        {"nobody@example.org", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email.toStdString());
        QString faxNumber = "stale";
        TErrorObject error;
        EXPECT_TRUE(transport->FindFaxnumber(c.email, faxNumber, error));
        EXPECT_EQ(faxNumber, c.faxNumber);
        EXPECT_EQ(error.FErrorMessage == text(206) + ": \"" + c.email + "\"", c.notFoundText);
    }
    // Every search made for a fax number filters on the e-mail field.
    for (const TGWFilter &filter : sim->Filters())
        EXPECT_EQ(filter.FieldName, "E-Mail Address");

    // Without a connection the lookup fails outright instead of reporting not-found.
    transport->DestroyConnect();
    QString faxNumber;
    TErrorObject error;
    EXPECT_FALSE(transport->FindFaxnumber("carla@example.org", faxNumber, error));
}

TEST_F(GroupWiseAddressBooksTest, CacheReloadRewritesOnlyTheEntryWhoseRevisionChanged)
{
    // The cache database lives in the test's sandbox. Each delegate forwards to the transport, so
    // the storage loads the book through the same load threads as the other tests.
    TContactsStorage storage(sandbox.path("AddressBooksCache.db3"));
    storage.SetConnectionType(GWConnection);
    TGroupWiseTransport *gw = transport.get();
    storage.GetAddressBookEntriesDelegate = [gw](const QString &name, TAddressBookEntries *&entries, QThread *&thread,
                                                 TErrorObject &error, TLoadingAddressBookProgressEvent progress,
                                                 TGetAddressBookEntriesType type) {
        return gw->GetAddressBookEntries(name, entries, thread, error, progress, type);
    };
    storage.GetAddressBookEntriesByListDelegate = [gw](const QString &name, const QStringList &names,
                                                       TAddressBookEntries *&entries, QThread *&thread,
                                                       TErrorObject &error, TGetAddressBookEntriesType type) {
        return gw->GetAddressBookEntriesByList(name, names, entries, thread, error, type);
    };
    storage.GetAddressBookListDelegate = [gw](QStringList *&list, TErrorObject &error) {
        return gw->GetAddressBookList(list, error);
    };
    storage.GetAddressBookTypeDelegate = [gw](const QString &name, TErrorObject &error) {
        return gw->GetAddressBookType(name, error);
    };
    storage.GetLocalFieldNamesFromProviderDelegate = [gw](const QString &name, TAddressBookFieldNames &names,
                                                          TErrorObject &error) {
        return gw->GetLocalFieldNamesFromProvider(name, names, error);
    };
    // Each loading event is recorded as "name:progress". The waits below look for an exact ":150",
    // an event with an empty name and progress 150, which the test uses as the end of a load pass.
    QStringList events;
    QObject::connect(
        &storage, &IContactsStorage::AddressBookLoading, &storage,
        [&events](const QString &name, int progress) { events << QStringLiteral("%1:%2").arg(name).arg(progress); });
    storage.SetAddressBooksList({kPersonal});

    // Reads the book back from the storage table and renders each row as "name fax rRevision",
    // sorted. Entries whose revision was never set show r1, and Team has no fax, which gives the
    // double space in its row.
    const auto cached = [&storage] {
        TAddressBookEntries *raw = nullptr;
        TErrorObject error;
        EXPECT_TRUE(storage.GetAddressBookEntriesFromTable(kPersonal, raw, error));
        std::unique_ptr<TAddressBookEntries> entries(raw);
        QStringList rows;
        for (const TAddressBookEntryPtr &entry : entries ? entries->Entries() : TAddressBookEntryList())
            rows << entry->ContactName() + " " + entry->FaxNumber() + " r" + entry->Revision();
        rows.sort();
        return rows;
    };

    storage.StartLoadAddressBooksEntries(false, 60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains(":150"); }, 20000));
    EXPECT_EQ(cached(), QStringList({"Anna Lind +49 1 r4", "Bert +49 2 r1", "Team  r1", "Zed +49 26 r1"}));
    EXPECT_TRUE(events.contains(kPersonal + ":100"));

    // Anna's number changes without a new revision, Bert's with one: only Bert's row is read again.
    TGWSimEntry anna = sim->Entries(kAnna, kPersonal)[0];
    anna.Fields[0].Value = "+49 100";
    sim->UpdateEntry(kAnna, kPersonal, anna);
    TGWSimEntry bert = sim->Entries(kAnna, kPersonal)[1];
    bert.Fields[0].Value = "+49 200";
    bert.Revision = "2";
    sim->UpdateEntry(kAnna, kPersonal, bert);
    // The current filter count marks where the second pass starts, so only its searches are
    // compared.
    const int filters = int(sim->Filters().size());

    events.clear();
    storage.StartLoadAddressBooksEntries(false, 60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains(":150"); }, 20000));
    EXPECT_EQ(cached(), QStringList({"Anna Lind +49 1 r4", "Bert +49 200 r2", "Team  r1", "Zed +49 26 r1"}));
    const QList<TGWFilter> searched = sim->Filters().mid(filters);
    EXPECT_EQ(searched, QList<TGWFilter>({TGWFilter::Name("Bert")}));

    // A load thread that cannot log in leaves the cached book as it was.
    sim->SetLoginFails(true);
    events.clear();
    storage.StartLoadAddressBooksEntries(false, 60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains(":150"); }, 20000));
    EXPECT_EQ(cached(), QStringList({"Anna Lind +49 1 r4", "Bert +49 200 r2", "Team  r1", "Zed +49 26 r1"}));
    // The storage's loader threads are stopped before the storage and the transport go out of
    // scope.
    storage.StopThreads();
}

} // namespace
