// The address-book cache with 100,000 contacts: filling a book (one transaction, one prepared
// statement) against the per-row form with a statement text per contact and a commit per row, and
// name completion per keystroke (Unicode case folding, rows held in memory) against a query with
// SQLite's own ASCII-only LIKE per keystroke.
#include "transports/addressbooks/AddressBooksCacheDB.h"
#include "transports/addressbooks/SqliteDatabase.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

// This many rows makes the per-row fill too slow to run in full, so main times a sample of it and
// scales the result.
constexpr int kContacts = 100000;
// The umlauts, accents and apostrophe give the completion test names that ASCII-only case folding
// cannot match and a quote that fillPerRow must double.
const QStringList kFirst{"Anna", "Ärger", "Bert", "Carla", "Dieter", "Émile",   "Frank", "Greta",   "Hans", "Ida",
                         "Jörg", "Karl",  "Lena", "Marta", "Nils",   "O'Brien", "Paul",  "Quentin", "Rita", "Sven"};
const QStringList kLast{"Müller", "Schmidt", "Schneider", "Fischer", "Weber",
                        "Meyer",  "Wagner",  "Becker",    "Schulz",  "Hoffmann"};

TAddressBookEntryList makeContacts()
{
    TAddressBookEntryList entries;
    entries.reserve(kContacts);
    // A fixed seed gives the same contacts on every run, so timings and hint counts can be
    // compared across runs.
    QRandomGenerator random(42);
    for (int i = 0; i < kContacts; ++i) {
        auto e = std::make_shared<TAddressBookEntry>();
        // The first arg fills %1 and %2 with a first and last name, and the second fills %3 with
        // the index, e.g. "Greta Weber 17", so every name is unique.
        e->SetContactName(QStringLiteral("%1 %2 %3")
                              .arg(kFirst[random.bounded(int(kFirst.size()))], kLast[random.bounded(int(kLast.size()))])
                              .arg(i));
        e->SetEmail(QStringLiteral("user%1@example.org").arg(i));
        e->SetFaxNumber(QStringLiteral("+49 30 %1").arg(i));
        e->SetPhone(QStringLiteral("030 %1").arg(i));
        e->SetRevision(QString::number(i % 7));
        e->SetOrganization(QStringLiteral("Firm %1").arg(i % 100));
        // Field ids 4 and 5 match kFields below, which names the two extra fax columns of the
        // cache table.
        e->SetFieldValue("Business Fax", QStringLiteral("+49 40 %1").arg(i), 4);
        e->SetFieldValue("Home Fax", QStringLiteral("+49 50 %1").arg(i), 5);
        entries << e;
    }
    return entries;
}

const TAddressBookFieldNames kFields{{4, "Business Fax"}, {5, "Home Fax"}};

double fillOurs(const QString &file, const TAddressBookEntries &entries)
{
    TAddressBooksCacheDB db(file);
    TErrorObject error;
    QElapsedTimer timer;
    timer.start();
    // The timer is already running, so table creation counts toward the fill time; a failed fill
    // only prints and its time is still returned.
    db.CreateAddressBookTable("Contacts", kFields, ExchangeConnection, error);
    if (!db.FillTable("Contacts", entries, kFields, ExchangeConnection, error))
        std::printf("fill failed: %s\n", qPrintable(error.FErrorMessage));
    return timer.nsecsElapsed() / 1e9;
}

// What filling did before: one statement text per row, values pasted in, each row its own commit.
double fillPerRow(const QString &file, const TAddressBookEntries &entries, int rows)
{
    TSqliteDatabase db(file);
    // The table is created before the timer starts, so only the inserts are timed.
    db.Execute("CREATE TABLE IF NOT EXISTS 'Naive' (DISPLAYNAME_QNT TEXT, EMAILADRESS_QNT TEXT, ENTRYTYPE_QNT TEXT, "
               "FAXNUMBER_QNT TEXT, PHONE_QNT TEXT, REVISION_QNT INTEGER, ORGANIZATION_QNT TEXT, '2' TEXT, '3' TEXT)");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rows; ++i) {
        const TAddressBookEntryPtr &e = entries.Entries()[i];
        QString name = e->ContactName();
        // Only the name is changed, with single quotes doubled, so "O'Brien" becomes "O''Brien";
        // the other values go in as they are.
        name.replace("'", "''");
        db.Execute(QStringLiteral("INSERT INTO 'Naive' VALUES(\"%1\", \"%2\", \"0\", \"%3\", \"%4\", %5, \"%6\", "
                                  "\"%7\", \"%8\")")
                       .arg(name, e->Email(), e->FaxNumber(), e->Phone(), e->Revision(), e->Organization(),
                            e->GetFieldValue(4, ""), e->GetFieldValue(5, "")));
    }
    return timer.nsecsElapsed() / 1e9;
}

// Takes the list by value, so sorting leaves the caller's list as it was. The index is size times
// p, truncated and capped at the last element: with 40 values, 0.95 picks index 38 and 0.5 picks
// index 20.
double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[qMin(int(values.size()) - 1, int(values.size() * p))];
}

// Time per keystroke while typing each of the names, in milliseconds.
QList<double> typeWithOurs(TAddressBooksCacheDB &db, const QStringList &words, int *found)
{
    QList<double> times;
    for (const QString &word : words)
        for (int n = 1; n <= word.size(); ++n) {
            THintEntries hints;
            QElapsedTimer timer;
            timer.start();
            // Only the search call is timed; hints starts empty for each keystroke, so found adds
            // up each keystroke's hint count.
            db.SearchDataForHint({"Contacts"}, word.left(n), hints, 5, 4, ExchangeConnection, 1);
            times << timer.nsecsElapsed() / 1e6;
            *found += int(hints.size());
        }
    return times;
}

// The same query on a connection with SQLite's own LIKE.
QList<double> typeWithBuiltIn(const QString &file, const QStringList &words, int *found)
{
    sqlite3 *db = nullptr;
    // Opens a second, read-only connection on the file the cache filled, so both sides search the
    // same rows.
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QList<double> times;
    for (const QString &word : words)
        for (int n = 1; n <= word.size(); ++n) {
            QElapsedTimer timer;
            timer.start();
            // The statement is prepared inside the timed section, once per keystroke, so preparing
            // it counts toward each time.
            TSqliteStatement query(db, "SELECT DISPLAYNAME_QNT, EMAILADRESS_QNT, FAXNUMBER_QNT, PHONE_QNT, "
                                       "ORGANIZATION_QNT, \"2\", \"3\" FROM \"Contacts\" WHERE DISPLAYNAME_QNT LIKE ? "
                                       "ESCAPE '\\'");
            // Prefix match: "jö" becomes "jö%". SQLite's LIKE folds only ASCII case, so "ärger"
            // does not find "Ärger".
            query.Bind(1, word.left(n) + "%");
            THintEntries hints;
            while (query.Step()) {
                THintEntry h;
                h.Name = query.Text(0);
                h.Email = query.Text(1);
                h.Fax = query.Text(2);
                h.Phone = query.Text(3);
                h.Organization = query.Text(4);
                h.OfficeFax = query.Text(5);
                h.HomeFax = query.Text(6);
                hints << h;
            }
            times << timer.nsecsElapsed() / 1e6;
            *found += int(hints.size());
        }
    sqlite3_close(db);
    return times;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    // The contacts are built once and used by both fill functions.
    const TAddressBookEntries entries(makeContacts());

    std::printf("Address-book cache, %d contacts\n", kContacts);
    const double ours = fillOurs(dir.filePath("ours.db3"), entries);
    constexpr int kPerRowSample = 2000;
    // Only the first 2000 rows are inserted one by one, and that time is multiplied by 100000 /
    // 2000 = 50 to estimate the whole book.
    const double perRow = fillPerRow(dir.filePath("naive.db3"), entries, kPerRowSample) * kContacts / kPerRowSample;
    std::printf("fill: one transaction, prepared  %8.3f s  (goal < 2 s)\n", ours);
    std::printf("fill: per-row statements         %8.3f s  (%d rows timed, scaled)\n", perRow, kPerRowSample);
    std::printf("fill ratio per-row / ours        %8.1f x\n", perRow / ours);

    // A new cache object on the filled file; every completion timing of ours below uses it.
    TAddressBooksCacheDB db(dir.filePath("ours.db3"));
    {
        // The first search after the book changed reads its rows into memory; later keystrokes
        // search those.
        THintEntries hints;
        QElapsedTimer timer;
        timer.start();
        db.SearchDataForHint({"Contacts"}, "a", hints, 5, 4, ExchangeConnection, 1);
        std::printf("first search after filling (reads the book)  %7.2f ms, %lld hints for \"a\"\n",
                    timer.nsecsElapsed() / 1e6, static_cast<long long>(hints.size()));
    }
    // Mixed case and accented letters, so the two hint counts differ wherever matching needs more
    // than ASCII case folding.
    const QStringList words{"anna", "ärger", "O'Brien", "émile", "Sven Weber", "Jörg M", "Quentin Becker 9"};
    int foundOurs = 0, foundBuiltIn = 0;
    const QList<double> oursTimes = typeWithOurs(db, words, &foundOurs);
    const QList<double> builtInTimes = typeWithBuiltIn(dir.filePath("ours.db3"), words, &foundBuiltIn);
    // There is one timing per prefix: 4 + 5 + 7 + 5 + 10 + 6 + 16 = 53 keystrokes for these words.
    std::printf("completion, %lld keystrokes\n", static_cast<long long>(oursTimes.size()));
    std::printf("  Unicode LIKE   p50 %7.2f ms  p95 %7.2f ms  hints %d  (goal p95 < 5 ms)\n",
                percentile(oursTimes, 0.5), percentile(oursTimes, 0.95), foundOurs);
    std::printf("  built-in LIKE  p50 %7.2f ms  p95 %7.2f ms  hints %d  (ASCII case only)\n",
                percentile(builtInTimes, 0.5), percentile(builtInTimes, 0.95), foundBuiltIn);
    // A value above 1 means ours is slower than the built-in LIKE at the 95th percentile.
    std::printf("  p95 ratio ours / built-in %.2f\n", percentile(oursTimes, 0.95) / percentile(builtInTimes, 0.95));
    // Scanning alone: masks that match nothing.
    int none = 0;
    // No generated name contains "zzzz", so its four keystrokes time the search alone; the counts
    // added to none are never printed.
    const QList<double> scanOurs = typeWithOurs(db, {"zzzz"}, &none);
    const QList<double> scanBuiltIn = typeWithBuiltIn(dir.filePath("ours.db3"), {"zzzz"}, &none);
    std::printf("  scan without matches: Unicode LIKE p50 %.2f ms, built-in LIKE p50 %.2f ms\n",
                percentile(scanOurs, 0.5), percentile(scanBuiltIn, 0.5));
    return 0;
}
