/*
 * Drives TAddressBooksCacheDB against a real SQLite file in a temporary folder and checks the
 * results through its own methods and through the sqlite3 command-line program. fill creates a
 * book with CreateAddressBookTable and then fills it with FillTable, in that order. readBack and
 * CheckAddressBookTableByList then work on the stored rows. Field names go to the shared
 * AddressBookFields_QNT table, whose row ids name the book table's extra columns. Other tests
 * cover hostile text, how book names map to tables, field change detection, hint search,
 * concurrent use, where the cache file lives and how a damaged file is replaced.
 */
#include "transports/addressbooks/AddressBooksCacheDB.h"
#include "commons_clients/settings/Settings.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TAddressBookEntryPtr contact(const QString &name, const QString &fax = QString(), const QString &revision = "1")
{
    auto entry = std::make_shared<TAddressBookEntry>();
    entry->SetContactName(name);
    entry->SetEmail(name.toLower().remove(u' ') + "@example.org");
    entry->SetFaxNumber(fax);
    entry->SetRevision(revision);
    return entry;
}

class CacheDBTest : public ::testing::Test
{
protected:
    QString file() const { return m_dir.filePath("AddressBooksCache.db3"); }

    // Runs the sqlite3 program on the cache file.
    QString sqliteCli(const QStringList &arguments)
    {
        // sqlite3 prints one row per line with the columns joined by '|', its default list output.
        // The text is trimmed so that a single value compares directly.
        QProcess process;
        process.start("sqlite3", QStringList{file()} + arguments);
        EXPECT_TRUE(process.waitForFinished(10000));
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // Rows of a book as "column=value" lists, as the file holds them.
    QStringList rawRows(const QString &book, const QString &columns = "*")
    {
        // The table name comes from TableNameForBook and is double-quoted. ORDER BY rowid returns
        // the rows in the order they were inserted.
        return sqliteCli({QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid")
                              .arg(columns, TAddressBooksCacheDB::TableNameForBook(book))})
            .split(u'\n', Qt::SkipEmptyParts);
    }

    void fill(const QString &book, const TAddressBookEntryList &entries, const TAddressBookFieldNames &fields,
              int provider = GWConnection)
    {
        TErrorObject error;
        // Creates the table first; FillTable fails on a table that does not exist, as
        // EmptyInputsAndMissingTables shows.
        ASSERT_TRUE(m_db->CreateAddressBookTable(book, fields, provider, error)) << error.FErrorMessage.toStdString();
        ASSERT_TRUE(m_db->FillTable(book, TAddressBookEntries(entries), fields, provider, error))
            << error.FErrorMessage.toStdString();
    }

    std::unique_ptr<TAddressBookEntries> readBack(const QString &book)
    {
        // An empty or missing book leaves the pointer null, which the tests check as false;
        // otherwise the unique_ptr takes over the returned list.
        TAddressBookEntries *entries = nullptr;
        TErrorObject error;
        m_db->GetAddressBookEntriesFromTable(book, entries, error);
        return std::unique_ptr<TAddressBookEntries>(entries);
    }

    // Declared before m_db, so the folder exists when the next member's initializer constructs the
    // cache on file().
    QTemporaryDir m_dir;
    std::unique_ptr<TAddressBooksCacheDB> m_db = std::make_unique<TAddressBooksCacheDB>(file());
    // Provider field ids 10 and 11. In the book table they become columns named after their
    // field-table row ids, "2" and "3".
    const TAddressBookFieldNames m_fields{{10, "Business Fax"}, {11, "Home Fax"}};
};

TEST_F(CacheDBTest, SchemaAndFirstFieldsRowAsTheCommandLineToolShowsThem)
{
    fill("Contacts", {contact("Anna")}, m_fields);
    // The tool itself adds "IF NOT EXISTS" to each table it shows.
    const QString schema = sqliteCli({".schema"}).replace("IF NOT EXISTS ", "");
    EXPECT_TRUE(schema.contains("CREATE TABLE \"AddressBookFields_QNT\" (ID INTEGER PRIMARY KEY, "
                                "ProviderID INTEGER NOT NULL, ProviderType INTEGER NOT NULL, Name TEXT);"))
        << schema.toStdString();
    EXPECT_TRUE(schema.contains("CREATE TABLE \"Contacts\" (DISPLAYNAME_QNT TEXT, EMAILADRESS_QNT TEXT, ENTRYTYPE_QNT "
                                "TEXT, FAXNUMBER_QNT TEXT, PHONE_QNT TEXT, REVISION_QNT INTEGER, ORGANIZATION_QNT "
                                "TEXT, \"2\" TEXT, \"3\" TEXT);"))
        << schema.toStdString();
    // Row 1 is the "Unrecognized field" entry. The two provider fields follow as ids 2 and 3,
    // which is why the Contacts table ends in columns "2" and "3".
    EXPECT_EQ(sqliteCli({"SELECT * FROM AddressBookFields_QNT ORDER BY ID"}),
              "1|0|0|Unrecognized field\n2|10|0|Business Fax\n3|11|0|Home Fax");
    // The cache runs in write-ahead-log mode.
    EXPECT_EQ(sqliteCli({"PRAGMA journal_mode"}), "wal");
}

TEST_F(CacheDBTest, ReopeningKeepsOneFirstRow)
{
    // The fixture already opened the file once, and opening it again must not add a second first
    // row.
    m_db.reset();
    m_db = std::make_unique<TAddressBooksCacheDB>(file());
    EXPECT_EQ(sqliteCli({"SELECT count(*) FROM AddressBookFields_QNT"}), "1");
}

TEST_F(CacheDBTest, HostileValuesRoundTripAndDoNotChangeTheStatements)
{
    // Quotes, an SQL fragment, LIKE wildcards and a backslash; each must round-trip and none may
    // change what the statements do.
    const QStringList names{"O'Brien", "x' OR '1'='1", "a_b%", "Say \"Hi\"", "back\\slash"};
    TAddressBookEntryList entries;
    for (const QString &name : names) {
        auto entry = contact(name, "+1\"2");
        entry->SetOrganization("Org \"Q\" 'ltd'");
        entry->SetFieldValue("Business Fax", "+1\"2 ' --", 10);
        entries << entry;
    }
    const TAddressBookEntries input(entries);
    fill("Book", entries, m_fields);
    // The caller's entries keep their double quotes.
    EXPECT_EQ(input.Get(3)->ContactName(), "Say \"Hi\"");
    EXPECT_EQ(input.Get(3)->Organization(), "Org \"Q\" 'ltd'");

    auto back = readBack("Book");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Count(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(back->Get(i)->ContactName(), names[i]);
        EXPECT_EQ(back->Get(i)->FaxNumber(), "+1\"2");
        EXPECT_EQ(back->Get(i)->Organization(), "Org \"Q\" 'ltd'");
        EXPECT_EQ(back->Get(i)->GetFieldValue(10, ""), "+1\"2 ' --");
        EXPECT_EQ(back->Get(i)->GetFieldValue("Business Fax", ""), "+1\"2 ' --");
    }
    // The file keeps the established escaping of double quotes.
    EXPECT_EQ(rawRows("Book", "DISPLAYNAME_QNT")[3], "Say @!@Hi@!@");

    // Deleting the hostile name removes exactly its row.
    TAddressBookEntries current(
        TAddressBookEntryList{contact("O'Brien"), contact("a_b%"), contact("Say \"Hi\""), contact("back\\slash")});
    QStringList update;
    TErrorObject error;
    // current lacks only "x' OR '1'='1" and the rest keep revision 1, so just that row is deleted
    // and nothing needs fetching.
    ASSERT_TRUE(m_db->CheckAddressBookTableByList("Book", current, update, error));
    EXPECT_TRUE(update.isEmpty()) << update.join(",").toStdString();
    EXPECT_EQ(rawRows("Book", "DISPLAYNAME_QNT"), QStringList({"O'Brien", "a_b%", "Say @!@Hi@!@", "back\\slash"}));
}

TEST_F(CacheDBTest, BookNamesMapToDistinctTables)
{
    // Names that differ only by punctuation, case, an underscore or an escape-like suffix, plus
    // quotes, the names of existing tables and the empty name.
    const QStringList books{
        "A.B",    "AB",          "ħ",           "'", "x' OR '1'='1", "AddressBookFields_QNT", "sqlite_master",
        "AB_x41", "My Contacts", "My_Contacts", ""};
    QStringList tables;
    for (const QString &book : books) {
        const QString table = TAddressBooksCacheDB::TableNameForBook(book);
        EXPECT_FALSE(table.isEmpty());
        // Table names are compared case-folded because SQLite matches table names ignoring case.
        // No table name may equal the fields table either.
        for (const QString &other : std::as_const(tables))
            EXPECT_NE(table.toCaseFolded(), other.toCaseFolded()) << book.toStdString();
        tables << table;
        EXPECT_NE(table.compare(TAddressBooksCacheDB::kFieldsTable, Qt::CaseInsensitive), 0);
    }
    EXPECT_EQ(TAddressBooksCacheDB::TableNameForBook("Contacts"), "Contacts");

    int n = 0;
    // Each book gets its own person number, so reading back in the same order shows that no two
    // books share a table.
    for (const QString &book : books)
        fill(book, {contact(QStringLiteral("person %1").arg(++n))}, m_fields);
    n = 0;
    for (const QString &book : books) {
        auto back = readBack(book);
        ASSERT_TRUE(back) << book.toStdString();
        ASSERT_EQ(back->Count(), 1) << book.toStdString();
        EXPECT_EQ(back->Get(0)->ContactName(), QStringLiteral("person %1").arg(++n));
    }
    // All books use the same two fields, so the fields table still holds three rows: the first row
    // and one row per field.
    EXPECT_EQ(sqliteCli({"SELECT count(*) FROM AddressBookFields_QNT"}), "3");

    TErrorObject error;
    // Deleting "A.B" must leave "AB", whose table name is close to it.
    EXPECT_TRUE(m_db->DeleteAddressBook("A.B", error));
    EXPECT_FALSE(m_db->IsAddressBookTableExists("A.B"));
    EXPECT_TRUE(m_db->IsAddressBookTableExists("AB"));
}

TEST_F(CacheDBTest, CheckByListDeletesGoneAndOutdatedRowsAndNamesWhatToFetch)
{
    fill("Book",
         {contact("Same", "", "5"), contact("Gone", "", "5"), contact("Zero", "", "0"), contact("Older", "", "5"),
          contact("Text", "", "5"), contact("ŁUKASZ", "", "5")},
         m_fields);
    // Comparing stored revisions with current ones: Same is 5 and 5 and is kept. Gone is not
    // listed and is deleted. Zero has 0 and is deleted and fetched again. Older goes from 5 to 6
    // and Text from 5 to "v2", so both are deleted and fetched. ŁUKASZ matches "łukasz" ignoring
    // case and is kept. New has no row and is fetched.
    TAddressBookEntries current(TAddressBookEntryList{contact("Same", "", "5"), contact("Zero", "", "0"),
                                                      contact("Older", "", "6"), contact("Text", "", "v2"),
                                                      contact("łukasz", "", "5"), contact("New", "", "1")});
    QStringList update;
    TErrorObject error;
    ASSERT_TRUE(m_db->CheckAddressBookTableByList("Book", current, update, error));
    update.sort();
    EXPECT_EQ(update, QStringList({"New", "Older", "Text", "Zero"}));
    EXPECT_EQ(rawRows("Book", "DISPLAYNAME_QNT"), QStringList({"Same", "ŁUKASZ"}));

    TAddressBookEntries none;
    // A book with no table answers false.
    EXPECT_FALSE(m_db->CheckAddressBookTableByList("Missing", none, update, error));
}

TEST_F(CacheDBTest, CheckByListRefetchesAKeptRowThatSharesItsNameWithADeletedOne)
{
    // The second Twin row is gone from current. Because both rows share the name, Twin is listed
    // for fetching even though the kept row's revision matches.
    fill("Book", {contact("Twin", "1", "5"), contact("Twin", "2", "5")}, m_fields);
    TAddressBookEntries current(TAddressBookEntryList{contact("Twin", "1", "5")});
    QStringList update;
    TErrorObject error;
    ASSERT_TRUE(m_db->CheckAddressBookTableByList("Book", current, update, error));
    EXPECT_EQ(update, QStringList({"Twin"}));
}

TEST_F(CacheDBTest, FillingAKeptTableWithReorderedOrFewerFieldsKeepsColumnsAndRows)
{
    const TAddressBookFieldNames three{{10, "Business Fax"}, {11, "Home Fax"}, {12, "Mobile"}};
    auto first = contact("First");
    first->SetFieldValue("Business Fax", "b1", 10);
    first->SetFieldValue("Home Fax", "h1", 11);
    first->SetFieldValue("Mobile", "m1", 12);
    // The first fill creates columns "2", "3" and "4" for ids 10, 11 and 12.
    fill("Book", {first}, three);

    struct Case
    {
        const char *name;
        TAddressBookFieldNames fields;
        const char *row;
    };
    // Values land in the column of their id whatever the field order. Reduced lists only Home Fax,
    // so only "3" is filled. Added lists a new Pager field and Business Fax, so of the selected
    // columns only "2" holds bAdded.
    const Case cases[] = {
        {"Reordered",
         {{12, "Mobile"}, {10, "Business Fax"}, {11, "Home Fax"}},
         "Reordered|bReordered|hReordered|mReordered"},
        {"Reduced", {{11, "Home Fax"}}, "Reduced||hReduced|"},
        {"Added", {{13, "Pager"}, {10, "Business Fax"}}, "Added|bAdded||"},
    };
    for (const Case &c : cases) {
        auto entry = contact(c.name);
        entry->SetFieldValue("Business Fax", QStringLiteral("b") + c.name, 10);
        entry->SetFieldValue("Home Fax", QStringLiteral("h") + c.name, 11);
        entry->SetFieldValue("Mobile", QStringLiteral("m") + c.name, 12);
        TErrorObject error;
        // Creating a table that already exists succeeds and keeps its columns and rows.
        ASSERT_TRUE(m_db->CreateAddressBookTable("Book", c.fields, GWConnection, error));
        ASSERT_TRUE(m_db->FillTable("Book", TAddressBookEntries({entry}), c.fields, GWConnection, error))
            << c.name << error.FErrorMessage.toStdString();
        // A field the provider no longer lists is no change; a new one is.
        EXPECT_EQ(m_db->IsFieldsWereChanged("Book", c.fields, GWConnection), QByteArray(c.name) == "Added") << c.name;
    }
    EXPECT_EQ(rawRows("Book", "DISPLAYNAME_QNT, \"2\", \"3\", \"4\""),
              QStringList({"First|b1|h1|m1", "Reordered|bReordered|hReordered|mReordered", "Reduced||hReduced|",
                           "Added|bAdded||"}));
}

TEST_F(CacheDBTest, FieldChangeDetection)
{
    fill("Book", {contact("A")}, m_fields);
    struct Case
    {
        const char *what;
        TAddressBookFieldNames fields;
        int provider;
        bool changed;
    };
    // Reordering, a case-only rename, an empty list or a dropped field count as no change. An
    // extra field, a real rename or another provider count as a change.
    const Case cases[] = {
        {"same", m_fields, GWConnection, false},
        {"reordered", {m_fields[1], m_fields[0]}, GWConnection, false},
        {"renamed in case only", {{10, "BUSINESS FAX"}, {11, "home fax"}}, GWConnection, false},
        {"no fields", {}, GWConnection, false},
        {"one more", {m_fields[0], m_fields[1], {12, "Mobile"}}, GWConnection, true},
        {"one fewer", {m_fields[0]}, GWConnection, false},
        {"renamed", {{10, "Office Fax"}, m_fields[1]}, GWConnection, true},
        {"other provider", m_fields, ExchangeConnection, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m_db->IsFieldsWereChanged("Book", c.fields, c.provider), c.changed) << c.what;
}

TEST_F(CacheDBTest, HintSearchByKindIgnoresUnicodeCaseAndTakesTheMaskLiterally)
{
    // In this book Business Fax has id 4 and Home Fax id 5. The search passes 5 and 4, and the
    // results show OfficeFax taken from id 4 and HomeFax from id 5.
    const TAddressBookFieldNames fields{{4, "Business Fax"}, {5, "Home Fax"}};
    TAddressBookEntryList entries;
    auto add = [&](const QString &name, const QString &fax, const QString &phone, const QString &org) {
        auto e = contact(name, fax);
        e->SetPhone(phone);
        e->SetOrganization(org);
        e->SetFieldValue("Business Fax", "office-" + name, 4);
        e->SetFieldValue("Home Fax", "home-" + name, 5);
        entries << e;
    };
    add("Ärger Anna", "+49 30 1", "030 9", "Acme");
    add("O'Brien", "+1\"2", "555", "Über GmbH");
    add("a_b% Corp", "0049", "556", "a_b%");
    add("axb", "+12", "557", "Acme \"Q\"");
    fill("Book", entries, fields, ExchangeConnection);

    struct Case
    {
        int kind;
        const char *mask;
        QStringList names;
    };
    // Kind 1 searches names from their start, ignoring case with Ä included, so "rger" finds
    // nothing. Kind 2 searches fax, 3 phone and 4 organization, and 5 finds nothing. Masks are
    // literal: "a_" does not match "axb" and "%" matches nothing.
    const Case cases[] = {
        {1, "är", {"Ärger Anna"}},
        {1, "ÄRGER A", {"Ärger Anna"}},
        {1, "o'b", {"O'Brien"}},
        {1, "x' OR '1'='1", {}},
        {1, "a_b", {"a_b% Corp"}},
        {1, "a_", {"a_b% Corp"}},
        {1, "%", {}},
        {1, "rger", {}},
        {2, "+1", {"O'Brien", "axb"}},
        {2, "+1\"", {"O'Brien"}},
        {3, "55", {"O'Brien", "a_b% Corp", "axb"}},
        {4, "über", {"O'Brien"}},
        {4, "acme \"", {"axb"}},
        {5, "a", {}},
    };
    for (const Case &c : cases) {
        THintEntries hints;
        // The list also names a book with no table, which adds no hits.
        m_db->SearchDataForHint({"Book", "Missing"}, QString::fromUtf8(c.mask), hints, 5, 4, ExchangeConnection,
                                c.kind);
        QStringList found;
        for (const THintEntry &h : hints)
            found << h.Name;
        EXPECT_EQ(found, c.names) << c.kind << " " << c.mask;
    }
    THintEntries hints;
    m_db->SearchDataForHint({"Book"}, "O'", hints, 5, 4, ExchangeConnection, 1);
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints[0].Email, "o'brien@example.org");
    EXPECT_EQ(hints[0].Fax, "+1\"2");
    EXPECT_EQ(hints[0].Phone, "555");
    EXPECT_EQ(hints[0].Organization, "Über GmbH");
    EXPECT_EQ(hints[0].OfficeFax, "office-O'Brien");
    EXPECT_EQ(hints[0].HomeFax, "home-O'Brien");
    // Searching leaves the stored rows unchanged.
    EXPECT_EQ(sqliteCli({"SELECT count(*) FROM Book"}), "4");
}

TEST_F(CacheDBTest, HintSearchWithoutABusinessFaxColumnFillsOnlyHomeFax)
{
    // Without a Business Fax field there is no column for id 4, so OfficeFax stays empty while
    // HomeFax comes from id 5.
    const TAddressBookFieldNames homeOnly{{5, "Home Fax"}};
    auto e = contact("Ida");
    e->SetFieldValue("Home Fax", "h", 5);
    fill("Book", {e}, homeOnly, ExchangeConnection);
    THintEntries hints;
    m_db->SearchDataForHint({"Book"}, "i", hints, 5, 4, ExchangeConnection, 1);
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints[0].HomeFax, "h");
    EXPECT_EQ(hints[0].OfficeFax, "");
}

TEST_F(CacheDBTest, EmptyInputsAndMissingTables)
{
    TErrorObject error;
    // Filling a missing table with no entries succeeds and creates nothing. With entries it fails,
    // and the error names the method.
    EXPECT_TRUE(m_db->FillTable("Missing", TAddressBookEntries(), m_fields, GWConnection, error));
    EXPECT_FALSE(m_db->IsAddressBookTableExists("Missing"));
    // Creating a book with no fields fails.
    EXPECT_FALSE(m_db->CreateAddressBookTable("NoFields", {}, GWConnection, error));
    EXPECT_FALSE(m_db->FillTable("Missing", TAddressBookEntries({contact("A")}), m_fields, GWConnection, error));
    EXPECT_TRUE(error.FErrorMessage.contains("TAddressBooksCacheDB.FillTable")) << error.FErrorMessage.toStdString();

    fill("Empty", {}, m_fields);
    // An empty book reads back as null, the same as a missing one.
    EXPECT_FALSE(readBack("Empty"));
    EXPECT_FALSE(readBack("Missing"));
    TAddressBookFieldNames names;
    // "Empty" holds no rows, and reading its field names answers false.
    EXPECT_FALSE(m_db->GetLocalFieldNamesFromTable("Empty", names, error));
    EXPECT_TRUE(m_db->DeleteAddressBook("Missing", error));

    QStringList tables;
    EXPECT_TRUE(m_db->GetListOfTables(tables));
    // Only the fields table and the one created book are listed; "Missing" and "NoFields" left no
    // table.
    EXPECT_EQ(tables, QStringList({"AddressBookFields_QNT", "Empty"}));
}

TEST_F(CacheDBTest, ReadsBackTypesRevisionsAndFieldNames)
{
    // Revision "x7" reads back as "0", while the numeric "12" reads back unchanged.
    auto group = contact("Team", "", "x7");
    group->SetEntryType(etGroup);
    group->SetPhone("+1 (555)");
    group->SetFieldValue("Home Fax", "h\"1", 11);
    fill("Book", {group, contact("Anna", "+49", "12")}, m_fields);
    auto back = readBack("Book");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->Get(0)->EntryType(), etGroup);
    EXPECT_EQ(back->Get(0)->Revision(), "0");
    EXPECT_EQ(back->Get(0)->Phone(), "+1 (555)");
    EXPECT_EQ(back->Get(0)->GetFieldValue("Home Fax", ""), "h\"1");
    EXPECT_EQ(back->Get(1)->Revision(), "12");
    EXPECT_EQ(back->Get(1)->Email(), "anna@example.org");

    TAddressBookFieldNames names;
    TErrorObject error;
    ASSERT_TRUE(m_db->GetLocalFieldNamesFromTable("Book", names, error));
    ASSERT_EQ(names.size(), 2);
    // Field names come back with the provider ids 10 and 11, not the field-table row ids used as
    // column names.
    EXPECT_EQ(names[0].ID, 10);
    EXPECT_EQ(names[0].NameLocal, "Business Fax");
    EXPECT_EQ(names[1].ID, 11);
}

TEST_F(CacheDBTest, AFieldWhoseRowCannotBeAddedIsLeftOut)
{
    // A trigger stands in for a field table that refuses one name.
    sqliteCli({"CREATE TRIGGER refuse BEFORE INSERT ON AddressBookFields_QNT WHEN NEW.Name = 'Bad' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END;"});
    const TAddressBookFieldNames fields{{10, "Business Fax"}, {12, "Bad"}, {11, "Home Fax"}};
    auto e = contact("A");
    e->SetFieldValue("Bad", "bad", 12);
    e->SetFieldValue("Home Fax", "h", 11);
    // The field row for Bad is refused, so the table gets no column for it. The row holds the
    // seven fixed columns, an empty Business Fax and h for Home Fax, nine values in all.
    fill("Book", {e}, fields);
    EXPECT_EQ(rawRows("Book", "*"), QStringList({"A|a@example.org|0|||1|||h"}));
}

TEST_F(CacheDBTest, LoaderAndSearcherUseTheirOwnConnections)
{
    TAddressBookEntryList entries;
    // The names run from Person 0 to Person 1999. The mask "person 1" matches Person 1, 10 to 19,
    // 100 to 199 and 1000 to 1999: 1 + 10 + 100 + 1000 = 1111 hits.
    for (int i = 0; i < 2000; ++i)
        entries << contact(QStringLiteral("Person %1").arg(i));
    std::atomic<bool> done{false};
    // The writer thread drops, recreates and fills the book five times and closes its connection
    // when done.
    std::thread writer([&] {
        for (int round = 0; round < 5; ++round) {
            TErrorObject error;
            m_db->DeleteAddressBook("Book", error);
            m_db->CreateAddressBookTable("Book", m_fields, GWConnection, error);
            EXPECT_TRUE(m_db->FillTable("Book", TAddressBookEntries(entries), m_fields, GWConnection, error))
                << error.FErrorMessage.toStdString();
        }
        m_db->CloseThreadConnection();
        done = true;
    });
    while (!done) {
        THintEntries hints;
        m_db->SearchDataForHint({"Book"}, "person 1", hints, 11, 10, GWConnection, 1);
        // A search sees either no book or a fully filled one, never part of a fill.
        EXPECT_TRUE(hints.isEmpty() || hints.size() == 1111) << hints.size();
    }
    writer.join();
}

TEST(CacheDBWorkFolder, AWorkFolderSomeoneElseHoldsLeavesTheCacheWorking)
{
    // Another user made the predictable per-user temp folder first: the cache lives elsewhere.
    qvtest::Sandbox sandbox;
    sandbox.setEnv("XDG_RUNTIME_DIR", QString());
    SetIsUseSystemTemp(true);
    const QString taken = sandbox.path(QStringLiteral("tmp/quorvane-%1").arg(::geteuid()));
    ASSERT_TRUE(QDir().mkpath(taken));
    // The pre-made folder is writable by others. The cache must not use it and opens under the
    // sandbox's cache/quorvane folder instead.
    ASSERT_TRUE(QFile::setPermissions(taken, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                 QFileDevice::ReadOther | QFileDevice::ExeOther |
                                                 QFileDevice::WriteOther));
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/AddressBooksCache.db3");
    // Records whether a cache already sits beside the program, so the test can tell that none was
    // created there.
    const bool wasThere = QFile::exists(beside);
    {
        TAddressBooksCacheDB cache;
        EXPECT_TRUE(cache.IsOpen()) << cache.OpenError().toStdString();
        EXPECT_TRUE(QFileInfo::exists(sandbox.path(QStringLiteral("cache/quorvane/AddressBooksCache.db3"))));
    }
    // A cache folder others may write closes the cache instead of moving it.
    const QString cache = sandbox.path(QStringLiteral("cache/quorvane"));
    // Now the cache folder itself is writable by others. Opening fails with an error that names
    // the folder, and still no file appears beside the program.
    ASSERT_TRUE(QFile::setPermissions(cache, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther));
    TAddressBooksCacheDB refused;
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_TRUE(refused.OpenError().contains(cache)) << refused.OpenError().toStdString();
    EXPECT_EQ(QFile::exists(beside), wasThere);
}

TEST(CacheDBWorkFolder, TheCacheOfAnEarlierVersionIsTakenOver)
{
    // Earlier versions kept it in the user's folder under /tmp.
    qvtest::Sandbox sandbox;
    const QString earlier = QStringLiteral("/tmp/quorvane-%1/").arg(::geteuid());
    const QString old = earlier + QStringLiteral("Brimo/AddressBooksCache.db3");
    // Skips rather than touch a cache this user really has.
    if (QFileInfo::exists(old))
        GTEST_SKIP() << "this user has a real cache there";
    struct stat st = {};
    // lstat does not follow links. The folder must be a directory owned by this user with no group
    // or other rights, so mode & 077 is zero; otherwise the test skips.
    if (::lstat(QFile::encodeName(earlier).constData(), &st) == 0 &&
        (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 || !S_ISDIR(st.st_mode)))
        GTEST_SKIP() << "the folder is not this user's own";
    ASSERT_TRUE(QDir().mkpath(earlier + QStringLiteral("Brimo")));
    ::chmod(QFile::encodeName(earlier).constData(), 0700);
    {
        // Makes a valid database file to place where earlier versions kept the cache.
        TAddressBooksCacheDB first(sandbox.path(QStringLiteral("first.db3")));
        ASSERT_TRUE(first.IsOpen());
    }
    ASSERT_TRUE(QFile::copy(sandbox.path(QStringLiteral("first.db3")), old));
    // Opening the default cache moves the old file: it is gone from /tmp and present under the
    // sandbox's cache folder.
    TAddressBooksCacheDB cache;
    EXPECT_TRUE(cache.IsOpen()) << cache.OpenError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(sandbox.path(QStringLiteral("cache/quorvane/AddressBooksCache.db3"))));
}

} // namespace

// A cache that SQLite finds damaged would answer "malformed" to every later read and never be
// filled again: it is moved aside on opening, with a log line, and a new one takes its place.
TEST_F(CacheDBTest, DamagedCacheIsMovedAsideAndMadeAnew)
{
    // Both kinds of damage are written after the cache is closed. One overwrites 8 pages of 4096
    // bytes from the middle of the file; the other replaces the whole file with 64 KiB of a single
    // byte value.
    const struct
    {
        const char *name;
        std::function<void(QFile &)> damage;
    } cases[] = {
        {"middle pages overwritten",
         [](QFile &f) {
             f.seek(f.size() / 2);
             f.write(QByteArray(8 * 4096, '\x5a'));
         }},
        {"no database at all",
         [](QFile &f) {
             f.resize(0);
             f.write(QByteArray(64 * 1024, '\x01'));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the moved-aside file of a previous case, so the existence check below reflects
        // this round.
        QFile::remove(file() + ".corrupt");
        m_db = std::make_unique<TAddressBooksCacheDB>(file());
        TAddressBookEntryList many;
        // 3000 rows make the file large, so its middle lies well past the first page.
        for (int i = 0; i < 3000; ++i)
            many.append(contact(QStringLiteral("Contact %1 with a longer name").arg(i), "030 1"));
        fill("Contacts", many, m_fields);
        // Closes the cache so the damage goes to a file that no connection holds open.
        m_db.reset();
        {
            QFile f(file());
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            c.damage(f);
        }

        // Captures the "default" log so the move-aside line can be checked.
        qvtest::LogCapture log("default");
        m_db = std::make_unique<TAddressBooksCacheDB>(file());
        EXPECT_TRUE(m_db->IsOpen());
        EXPECT_TRUE(QFile::exists(file() + ".corrupt"));
        EXPECT_TRUE(log.Joined().contains("is damaged; moved aside to " + file() + ".corrupt"))
            << log.Joined().toStdString();
        // The new file starts empty, and a fresh fill and read work on it.
        EXPECT_FALSE(m_db->IsAddressBookTableExists("Contacts"));
        fill("Contacts", {contact("Anna")}, m_fields);
        const auto entries = readBack("Contacts");
        ASSERT_TRUE(entries);
        EXPECT_EQ(entries->Count(), 1);
    }

    // An intact cache is left where it is.
    m_db.reset();
    // Removed so the check below shows that an intact cache creates no new .corrupt file.
    QFile::remove(file() + ".corrupt");
    m_db = std::make_unique<TAddressBooksCacheDB>(file());
    EXPECT_FALSE(QFile::exists(file() + ".corrupt"));
    // The Contacts row from the last case is still there.
    EXPECT_EQ(readBack("Contacts")->Count(), 1);
}
