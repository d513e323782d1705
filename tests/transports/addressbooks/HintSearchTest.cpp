/*
 * Checks TAddressBooksCacheDB's hint search against a reference: one LIKE query per book, run on a
 * separate TSqliteDatabase over the same cache file. It also checks that searches reflect each
 * later write to that file. Books hold random entries built from pieces that stress case folding,
 * LIKE wildcards, quotes and surrogate pairs. The reference escapes the mask the way the stored
 * columns are escaped and unescapes what it reads, so both sides must give the same rows in the
 * same order. The second test writes through the same object, another thread's connection and a
 * separate connection, searching after each write.
 */
#include "transports/addressbooks/AddressBooksCacheDB.h"
#include "transports/addressbooks/SqliteDatabase.h"
#include "transports/addressbooks/UnicodeLike.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <sqlite3.h>

namespace {

// Field ids 4 and 5 for the two fax columns; a book may be filled with a subset.
const TAddressBookFieldNames kFields{{4, "Business Fax"}, {5, "Home Fax"}};

// Pieces names are made of: letters that fold across scripts and lengths, the LIKE wildcards and
// escape, quotes, and characters outside the BMP.
const QStringList kPieces{"a",  "A",   "är", "Är", "ß", "SS", "İ", "i", "%", "_", "\\", "'",
                          "\"", "@!@", " ",  "Ω",  "ω", "é",  "É", "1", "+", "😀", "𐐀",  "𐐨"};

// Joins 0 to maxPieces random pieces, so the text may be empty.
QString randomText(QRandomGenerator &random, int maxPieces)
{
    QString text;
    const int n = random.bounded(maxPieces + 1);
    for (int i = 0; i < n; ++i)
        text += kPieces[random.bounded(int(kPieces.size()))];
    return text;
}

TAddressBookEntryList randomBook(QRandomGenerator &random, int size)
{
    TAddressBookEntryList entries;
    for (int i = 0; i < size; ++i) {
        auto e = std::make_shared<TAddressBookEntry>();
        e->SetContactName(randomText(random, 4));
        e->SetEmail(randomText(random, 2));
        e->SetFaxNumber(randomText(random, 3));
        e->SetPhone(randomText(random, 3));
        e->SetOrganization(randomText(random, 3));
        // Business Fax is left unset on about half the entries.
        if (random.bounded(2))
            e->SetFieldValue("Business Fax", randomText(random, 2), 4);
        e->SetFieldValue("Home Fax", randomText(random, 2), 5);
        e->SetRevision("1");
        entries << e;
    }
    return entries;
}

// One line per hint, its fields between bars.
std::string describe(const THintEntries &hints)
{
    // Seven fields per hint, one hint per line; an empty list gives an empty string.
    QStringList rows;
    for (const THintEntry &h : hints)
        rows << QStringList{h.Name, h.Email, h.Fax, h.Phone, h.Organization, h.OfficeFax, h.HomeFax}.join(u'|');
    return rows.join(u'\n').toStdString();
}

class HintSearchTest : public ::testing::Test
{
protected:
    QString file() const { return m_dir.filePath("AddressBooksCache.db3"); }

    void fill(const QString &book, const TAddressBookEntryList &entries, const TAddressBookFieldNames &fields = kFields)
    {
        TErrorObject error;
        ASSERT_TRUE(m_db->CreateAddressBookTable(book, fields, ExchangeConnection, error));
        ASSERT_TRUE(m_db->FillTable(book, TAddressBookEntries(entries), fields, ExchangeConnection, error))
            << error.FErrorMessage.toStdString();
    }

    std::string search(const QStringList &books, const QString &mask, int kind)
    {
        THintEntries hints;
        m_db->SearchDataForHint(books, mask, hints, 5, 4, ExchangeConnection, kind);
        return describe(hints);
    }

    // The search as one LIKE query per book over the table, on a connection of its own.
    std::string searchBySql(const QStringList &books, const QString &mask, int kind)
    {
        TSqliteDatabase db(file());
        const char *columns[] = {"DISPLAYNAME_QNT", "FAXNUMBER_QNT", "PHONE_QNT", "ORGANIZATION_QNT"};
        // Kinds 1 and 4, name and organization, compare against escaped stored text, so the mask
        // is escaped the same way first. Fax and phone are compared raw.
        const bool escaped = kind == 1 || kind == 4;
        // Then wildcards and the backslash in the mask are escaped, and the trailing % makes it a
        // prefix match.
        const QString pattern = UnicodeLike::EscapeForLike(escaped ? TAddressBooksCacheDB::Escape(mask) : mask) + u'%';
        THintEntries hints;
        for (const QString &book : books) {
            const QString table = TAddressBooksCacheDB::TableNameForBook(book);
            // The "Missing" book has no table and adds no rows.
            if (!db.TableExists(table))
                continue;
            QStringList extra;
            auto info =
                db.Prepare(QStringLiteral("PRAGMA table_info(%1)").arg(TSqliteDatabase::QuoteIdentifier(table)));
            QStringList names;
            while (info.Step())
                names << info.Text(1);
            // Rows 2 and 3 of the fields table are the business and home fax of this provider.
            extra << (names.contains("2") ? "\"2\"" : "NULL") << (names.contains("3") ? "\"3\"" : "NULL");
            // Rows come book by book in list order, and within a book in the order SQLite returns
            // them.
            auto query = db.Prepare(QStringLiteral("SELECT DISPLAYNAME_QNT, EMAILADRESS_QNT, FAXNUMBER_QNT, PHONE_QNT, "
                                                   "ORGANIZATION_QNT, %1, %2 FROM %3 WHERE %4 LIKE ? ESCAPE '\\'")
                                        .arg(extra[0], extra[1], TSqliteDatabase::QuoteIdentifier(table),
                                             QLatin1String(columns[kind - 1])));
            query.Bind(1, pattern);
            while (query.Step()) {
                THintEntry h;
                // Name, email and organization are stored escaped and read back unescaped.
                h.Name = TAddressBooksCacheDB::Unescape(query.Text(0));
                h.Email = TAddressBooksCacheDB::Unescape(query.Text(1));
                h.Fax = query.Text(2);
                h.Phone = query.Text(3);
                h.Organization = TAddressBooksCacheDB::Unescape(query.Text(4));
                h.OfficeFax = query.Text(5);
                h.HomeFax = query.Text(6);
                hints << h;
            }
        }
        return describe(hints);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TAddressBooksCacheDB> m_db = std::make_unique<TAddressBooksCacheDB>(file());
};

TEST_F(HintSearchTest, AnswersWhatTheLikeQueryAnswersInTheSameOrder)
{
    // A fixed seed gives the same books and masks on every run.
    QRandomGenerator random(20261214);
    fill("Personal", randomBook(random, 400));
    // This book has only the home fax column, so the reference selects NULL for the business fax.
    fill("Firm ħ", randomBook(random, 400), {{5, "Home Fax"}});
    const QStringList books{"Personal", "Missing", "Firm ħ"};
    // Masks made from the stored names hit often; random ones probe the rest.
    QStringList masks{"a", "A",   "ä",  "Ä", "är", "ÄR", "%", "_", "\\", "'",           "\"",
                      "@", "@!@", "ss", "ß", "i",  "İ",  "😀", "𐐀", "𐐨",  "x' OR '1'='1"};
    for (int i = 0; i < 300; ++i)
        masks << randomText(random, 3);
    qsizetype hits = 0;
    for (const QString &mask : std::as_const(masks))
        for (int kind = 1; kind <= 4; ++kind) {
            const std::string expected = searchBySql(books, mask, kind);
            ASSERT_EQ(search(books, mask, kind), expected) << kind << " " << mask.toStdString();
            // A non-empty description has one more row than it has line breaks.
            hits += expected.empty() ? 0 : 1 + std::count(expected.begin(), expected.end(), '\n');
        }
    EXPECT_GT(hits, 10000); // the masks do find rows
}

TEST_F(HintSearchTest, SeesEveryChangeToTheFile)
{
    auto named = [](const QString &name) {
        auto e = std::make_shared<TAddressBookEntry>();
        e->SetContactName(name);
        e->SetRevision("1");
        return e;
    };
    // A name search over both books that keeps only the first field of each row.
    auto names = [&](const QString &mask) {
        QStringList found;
        const QStringList rows = QString::fromStdString(search({"Book", "Other"}, mask, 1)).split(u'\n');
        for (const QString &row : rows)
            if (!row.isEmpty())
                found << row.section(u'|', 0, 0);
        return found.join(u',').toStdString();
    };
    fill("Book", {named("Anna"), named("Ärger")});
    // "a" finds Anna but not Ärger: Ä does not match A.
    EXPECT_EQ(names("a"), "Anna");

    // Written through the same object and connection: rows added, then the book dropped and made anew.
    fill("Book", {named("Albert")});
    // Filling again adds rows after those already there.
    EXPECT_EQ(names("a"), "Anna,Albert");
    TErrorObject error;
    ASSERT_TRUE(m_db->DeleteAddressBook("Book", error));
    // Deleting the book drops its table, and the search stops seeing it at once.
    EXPECT_EQ(names("a"), "");
    ASSERT_TRUE(m_db->CreateAddressBookTable("Book", kFields, ExchangeConnection, error));
    EXPECT_EQ(names("a"), "");
    fill("Other", {named("Arne")});
    EXPECT_EQ(names("a"), "Arne");

    // Written by another thread's connection, and by another program.
    std::thread writer([&] {
        fill("Book", {named("Astrid")});
        // Closes the writer thread's own connection before the thread ends.
        m_db->CloseThreadConnection();
    });
    writer.join();
    EXPECT_EQ(names("a"), "Astrid,Arne");
    {
        TSqliteDatabase other(file());
        // Renames every row of Book from a connection the search object does not own.
        other.Execute("UPDATE Book SET DISPLAYNAME_QNT = 'Berta'");
    }
    // Astrid is gone from the "a" results and found as Berta under "b".
    EXPECT_EQ(names("a"), "Arne");
    EXPECT_EQ(names("b"), "Berta");
}

} // namespace
