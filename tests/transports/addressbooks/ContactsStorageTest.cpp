/*
 * Drives TContactsStorage against an in-process fake provider whose delegates run on the storage's
 * loader thread, and checks the progress messages the storage posts to a window on the test
 * thread. Each fixture builds a storage over a cache file in a temporary folder, binds the fake's
 * delegates to it and subscribes the window. A load is started with StartLoadAddressBooksEntries
 * and awaited by polling for the end message, ":150". The fake's atomic flags let a test hold a
 * read until the storage asks it to stop, or keep it running regardless, so stopping, destroying
 * and restarting mid-load can be checked. Two plain tests check the refresh and retry delay
 * arithmetic directly.
 */
#include "transports/addressbooks/ContactsStorage.h"

#include "commons_clients/system/EventServingWait.h"
#include "tests/common/LogCapture.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Builds an entry for the searches below: its fax is "+49 " plus the name, and field 4, "Business
// Fax", holds "office " plus the name. The revision defaults to "1"; only the GroupWise test
// varies it.
TAddressBookEntryPtr contact(const QString &name, const QString &revision = "1")
{
    auto entry = std::make_shared<TAddressBookEntry>();
    entry->SetContactName(name);
    entry->SetFaxNumber("+49 " + name);
    entry->SetRevision(revision);
    entry->SetFieldValue("Business Fax", "office " + name, 4);
    return entry;
}

// A provider with a few books; one may refuse its field names, and loads may be held until the
// storage asks the provider to stop.
class FakeProvider
{
public:
    // The entries each book read returns, keyed by book name; QMap::value yields an empty list for
    // a name that is not here.
    QMap<QString, TAddressBookEntryList> books;
    // What the book list call returns: the books a cache-for-all load adds after the selection.
    QStringList allBooks;
    // Books whose field-name call fails, which the storage then skips.
    QStringList brokenFieldNames;
    QString failWith; // every read fails with this reason
    // While set, a read spins until the storage reports a stop, then fails.
    std::atomic<bool> hold{false};
    // Set once a read gets past the failure check, so a test knows the loader is inside the
    // provider.
    std::atomic<bool> entered{false};
    std::atomic<bool> stuck{false}; // a read that heeds no stop
    // Set once a read has handed back its list.
    std::atomic<bool> returned{false};

    // Returns a copy taken under the lock, since the delegates append from the loader thread.
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

    void bind(TContactsStorage &storage)
    {
        // A raw pointer, read by the entries delegate only while hold is set; the stuck test
        // relies on that, since its storage is gone by the time the read ends.
        TContactsStorage *s = &storage;
        storage.GetLocalFieldNamesFromProviderDelegate = [this](const QString &name, TAddressBookFieldNames &fields,
                                                                TErrorObject &) {
            record("fields " + name);
            if (brokenFieldNames.contains(name))
                return false;
            // The name carries spaces, yet the first test still expects the OfficeFax hint from
            // field 4, "Business Fax".
            fields = {{4, " Business Fax "}};
            return true;
        };
        storage.GetAddressBookEntriesDelegate =
            [this, s](const QString &name, TAddressBookEntries *&list, QThread *&, TErrorObject &error,
                      TLoadingAddressBookProgressEvent progress, TGetAddressBookEntriesType type) {
                // The type is logged as its number, so the GroupWise test can look for the
                // cache-check read.
                record(QStringLiteral("entries %1 %2").arg(name).arg(type));
                if (!failWith.isEmpty()) {
                    error.SetErrorMessage(failWith);
                    return false;
                }
                entered = true;
                // Ignores any stop request; only the test clears stuck.
                while (stuck)
                    QThread::msleep(2);
                // Polls the storage's stop flag every 2 ms.
                while (hold && !s->TerminatedGetAddressBooksEntries())
                    QThread::msleep(2);
                // Still held means the loop ended on a stop, so the read fails without calling
                // progress.
                if (hold)
                    return false;
                // Shows up as "Alpha:50" between the storage's own 0 and 100 messages.
                progress(name, 50);
                list = new TAddressBookEntries(books.value(name));
                returned = true;
                return true;
            };
        storage.GetAddressBookEntriesByListDelegate = [this](const QString &name, const QStringList &names,
                                                             TAddressBookEntries *&list, QThread *&, TErrorObject &,
                                                             TGetAddressBookEntriesType) {
            // Sorted only for the log line, so the expected call reads "Alma,Anton" whatever order
            // the storage asks in.
            QStringList sorted = names;
            sorted.sort();
            record(QStringLiteral("by list %1: %2").arg(name, sorted.join(',')));
            list = new TAddressBookEntries;
            for (const auto &entry : books.value(name))
                if (names.contains(entry->ContactName(), Qt::CaseInsensitive))
                    list->Append(entry);
            return true;
        };
        storage.GetAddressBookListDelegate = [this](QStringList *&list, TErrorObject &) {
            // Records the calling thread so a test can check the list is not asked for on the test
            // thread.
            listedOn = QThread::currentThreadId();
            list = new QStringList(allBooks);
            return true;
        };
        storage.GetAddressBookTypeDelegate = [](const QString &, TErrorObject &) { return abtPersonal; };
    }

    std::atomic<Qt::HANDLE> listedOn{nullptr}; // the thread that asked for the book list

private:
    void record(const QString &call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }
    // Guards m_calls, which the delegates fill from the loader thread.
    mutable QMutex m_mutex;
    QStringList m_calls;
};

// A window following the loading progress: it notes each message and the thread it came on.
class LoadingWindow : public QObject
{
public:
    explicit LoadingWindow(QStringList &events) : m_events(events) {}
    // The EXPECT fails if a message arrives on any thread other than the one that built the
    // window.
    void Show(const QString &name, int progress)
    {
        EXPECT_EQ(QThread::currentThreadId(), m_gui);
        m_events << QStringLiteral("%1:%2").arg(name).arg(progress);
    }

private:
    // The fixture's list. The fixture declares it before the window, so it already exists when
    // bound here.
    QStringList &m_events;
    // Taken at construction, on the test thread.
    const Qt::HANDLE m_gui = QThread::currentThreadId();
};

class ContactsStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_provider.books["Alpha"] = {contact("Albert"), contact("Alma")};
        m_provider.books["Beta"] = {contact("Bert")};
        m_provider.books["Gamma"] = {contact("Gina")};
        makeStorage();
    }

    // Binding after creation replaces the storage's delegates with the fake's, and the
    // subscription routes every progress message to the window.
    void makeStorage()
    {
        m_storage = std::make_unique<TContactsStorage>(m_dir.filePath("AddressBooksCache.db3"));
        m_storage->SetConnectionType(ExchangeConnection);
        m_provider.bind(*m_storage);
        m_storage->SubscribeLoadDataEvent(&m_window, &LoadingWindow::Show);
    }

    // 150 with an empty name is the end message the storage posts last.
    bool loadEnded() const { return m_events.contains(":150"); }

    // Members are destroyed in reverse order. The storage goes first, while the provider its
    // delegates refer to and the window it posts to still live.
    QTemporaryDir m_dir;
    FakeProvider m_provider;
    QStringList m_events;
    LoadingWindow m_window{m_events};
    std::unique_ptr<TContactsStorage> m_storage;
};

TEST_F(ContactsStorageTest, ProgressSequenceForTwoBooksAndOneWithoutFieldNames)
{
    m_provider.brokenFieldNames = {"Broken"};
    // The padded " Broken " shows up as "Broken" in the events. Its field names fail, so only its
    // 0 message appears before Beta starts.
    m_storage->SetAddressBooksList({"Alpha", " Broken ", "Beta"});
    m_storage->StartLoadAddressBooksEntries(false, 60000);
    EXPECT_TRUE(m_events.isEmpty()); // posted, not sent
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadEnded(); }, 10000));
    // Gives any late message time to arrive, so the exact sequence also proves nothing follows the
    // end.
    QTest::qWait(100);
    // Alpha gets three 0 messages, the fake's 50, then 100; ":0" and ":150" frame the whole load.
    EXPECT_EQ(m_events.join(' ').toStdString(),
              ":0 Alpha:0 Alpha:0 Alpha:50 Alpha:100 Broken:0 Beta:0 Beta:0 Beta:50 Beta:100 :150");
    EXPECT_TRUE(m_storage->IsReady());
    EXPECT_FALSE(m_storage->IsRefreshArmed());

    THintEntries hints;
    // A prefix match ignoring case: "al" finds Albert and Alma, Albert first.
    EXPECT_TRUE(m_storage->GetHintsByMask("al", IContactsStorage::hsName, hints));
    ASSERT_EQ(hints.size(), 2);
    EXPECT_EQ(hints[0].Name, "Albert");
    EXPECT_EQ(hints[0].OfficeFax, "office Albert");
    // A fax search: "+49 B" matches Bert's "+49 Bert".
    EXPECT_TRUE(m_storage->GetHintsByMask("+49 B", IContactsStorage::hsFaxNumber, hints));
    // An empty mask finds nothing and leaves the list empty, even right after a hit.
    EXPECT_FALSE(m_storage->GetHintsByMask("", IContactsStorage::hsName, hints));
    EXPECT_TRUE(hints.isEmpty());
    // Only selected books are searched.
    EXPECT_FALSE(m_storage->GetHintsByMask("Gi", IContactsStorage::hsName, hints));
}

TEST_F(ContactsStorageTest, CacheForAllLoadsTheSelectionThenTheOtherBooksOnceAndArmsARefresh)
{
    // The lower-case "beta" stands for the selected Beta, so only Gamma is added. The field calls
    // show each book loaded once, the selection first.
    m_provider.allBooks = {"beta", "Gamma", "Alpha"};
    m_storage->SetAddressBooksList({"Alpha", "Beta"});
    m_storage->StartLoadAddressBooksEntries(true, 900000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadEnded(); }, 10000));
    EXPECT_EQ(m_provider.calls().filter("fields"), QStringList({"fields Alpha", "fields Beta", "fields Gamma"}));
    // The provider's list is a network call for Gmail and Exchange: never on the GUI thread.
    ASSERT_NE(m_provider.listedOn.load(), nullptr);
    EXPECT_NE(m_provider.listedOn.load(), QThread::currentThreadId());
    EXPECT_TRUE(m_storage->IsRefreshArmed());
    // The 900000 interval plus 1000, as DelayFromInterval also expects.
    EXPECT_EQ(m_storage->RefreshDelayMs(), 901000);
}

TEST_F(ContactsStorageTest, WithoutCacheForAllUnselectedTablesAreDropped)
{
    TErrorObject error;
    // Old is in the cache but not in the selection, so the load drops its table and keeps both
    // selected ones.
    for (const QString &book : QStringList{"Old", "Alpha", "Other book"})
        ASSERT_TRUE(
            m_storage->CacheDB().CreateAddressBookTable(book, {{4, "Business Fax"}}, ExchangeConnection, error));
    m_storage->SetAddressBooksList({"Alpha", "Other book"});
    // An empty book still keeps its table.
    m_provider.books["Other book"] = {};
    m_storage->StartLoadAddressBooksEntries(false, 60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadEnded(); }, 10000));
    QStringList tables;
    m_storage->CacheDB().GetListOfTables(tables);
    EXPECT_FALSE(tables.contains("Old"));
    EXPECT_TRUE(m_storage->CacheDB().IsAddressBookTableExists("Alpha"));
    EXPECT_TRUE(m_storage->CacheDB().IsAddressBookTableExists("Other book"));
}

TEST_F(ContactsStorageTest, EmptySelectionEndsAtOnce)
{
    m_storage->SetAddressBooksList({});
    m_storage->StartLoadAddressBooksEntries(false, 60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadEnded(); }, 10000));
    // Just the start and end messages, with no book between.
    EXPECT_EQ(m_events, QStringList({":0", ":150"}));
}

TEST_F(ContactsStorageTest, StoppingMidLoadJoinsTheLoaderAndSendsNoEnd)
{
    m_provider.hold = true;
    m_storage->SetAddressBooksList({"Alpha", "Beta"});
    m_storage->StartLoadAddressBooksEntries(true, 60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_provider.entered.load(); }, 10000));
    // Waits for the loader: the held read sees the stop and fails. The storage then clears its
    // stop flag again, as the next check shows.
    m_storage->StopThreads();
    EXPECT_FALSE(m_storage->TerminatedGetAddressBooksEntries());
    // Time for a stray end message to show up if one were posted.
    QTest::qWait(300);
    EXPECT_FALSE(loadEnded());
    EXPECT_FALSE(m_storage->IsReady());
    EXPECT_FALSE(m_storage->IsRefreshArmed());
    // Only Alpha's field names were fetched; the stop came before Beta.
    EXPECT_EQ(m_provider.calls().filter("fields"), QStringList({"fields Alpha"}));
}

TEST_F(ContactsStorageTest, DestroyingMidLoadIsClean)
{
    m_provider.hold = true;
    m_storage->SetAddressBooksList({"Alpha"});
    m_storage->StartLoadAddressBooksEntries(true, 60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_provider.entered.load(); }, 10000));
    // Destroying the storage while the read is held must end the loader without any end message
    // reaching the window.
    m_storage.reset();
    QTest::qWait(100);
    EXPECT_FALSE(loadEnded());
}

// A provider's read that heeds no stop: when the program quits, the storage goes without waiting
// for it, and the loader, once the read returns, ends without touching what was freed.
TEST_F(ContactsStorageTest, AReadThatHeedsNoStopIsLeftBehindWhenTheProgramQuits)
{
    // Unlike hold, stuck keeps the read looping whatever the storage asks.
    m_provider.stuck = true;
    m_storage->SetAddressBooksList({"Alpha"});
    m_storage->StartLoadAddressBooksEntries(true, 60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_provider.entered.load(); }, 10000));
    // Frees the read after five seconds, from a thread the test can join.
    std::unique_ptr<QThread> release(QThread::create([&] {
        QThread::msleep(5000);
        m_provider.stuck = false;
    }));
    release->start();
    // Puts EventServingWait in its cancelled state for the reset below; Resume restores it before
    // the test waits again.
    EventServingWait::CancelAll();
    m_storage.reset();
    // The reset returned while the read is still stuck.
    EXPECT_FALSE(m_provider.returned) << "the storage waited for the read";
    EventServingWait::Resume();
    release->wait();
    // hold is false, so the fake's hold loop never reads the freed storage through s. The read
    // then calls progress and returns its list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_provider.returned.load(); }, 10000));
    // The loader ends and frees itself.
    QTest::qWait(500);
    EXPECT_FALSE(loadEnded());
}

TEST_F(ContactsStorageTest, ANewLoadEndsTheRunningOneAndOnlyItsEventsArrive)
{
    m_provider.hold = true;
    m_storage->SetAddressBooksList({"Alpha"});
    m_storage->StartLoadAddressBooksEntries(false, 60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_provider.entered.load(); }, 10000));
    // Clearing hold lets the old read run on to progress and a list once the new load stops it;
    // none of that may reach the window.
    m_provider.hold = false;
    m_events.clear();
    m_storage->SetAddressBooksList({"Beta"});
    m_storage->StartLoadAddressBooksEntries(false, 60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadEnded(); }, 10000));
    QTest::qWait(100);
    // Only the second load's sequence appears; the first load's Alpha messages are dropped.
    EXPECT_EQ(m_events.join(' ').toStdString(), ":0 Beta:0 Beta:0 Beta:50 Beta:100 :150");
}

TEST_F(ContactsStorageTest, ChangedIntervalRefreshesWithCacheForAll)
{
    m_provider.allBooks = {"Gamma"};
    m_storage->SetAddressBooksList({"Alpha"});
    // With interval 0 the delay is 0 plus 1000. The load that timer starts includes all books, so
    // Gamma from the book list gets a table.
    m_storage->ChangeCacheInterval(0);
    ASSERT_TRUE(m_storage->IsRefreshArmed());
    EXPECT_EQ(m_storage->RefreshDelayMs(), 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadEnded(); }, 10000));
    EXPECT_TRUE(m_storage->CacheDB().IsAddressBookTableExists("Gamma"));
    EXPECT_TRUE(m_storage->IsRefreshArmed());
}

// A read that failed (an endless body cut at its cap, a feed past its deadline) was tried again
// every second while the cache was empty, for ever. Each failure in a row now doubles the wait
// up to an hour, the log says when the next try comes, and the user is told once.
TEST_F(ContactsStorageTest, FailedLoadsBackOffAndAreReportedOnce)
{
    // Each read fails with this message before touching any book.
    m_provider.failWith = "The reply of https://feed.example/ exceeds the limit of 33554432 bytes";
    QList<int> reported;
    QObject::connect(m_storage.get(), &IContactsStorage::LoadFailed,
                     [&](const QString &, int nextTryMs) { reported << nextTryMs; });
    const qvtest::LogCapture log("qv.transports");
    m_storage->SetAddressBooksList({"Alpha"});
    // Ten minutes, driven through the delays the storage arms: a load starts whenever the armed
    // delay has passed, as its timer would start it.
    qint64 now = 0;
    int reads = 0;
    QList<int> delays;
    // Each pass adds the armed delay to a simulated clock: 60000, 180000, 420000, then 900000,
    // which ends the loop after four reads.
    while (now < 10 * 60 * 1000) {
        m_events.clear();
        // The 900000 interval would give 901000, but with the cache still empty the refresh delay
        // is 1000, so the retry delay alone sets the wait.
        m_storage->StartLoadAddressBooksEntries(true, 900000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return loadEnded(); }, 10000));
        ++reads;
        ASSERT_TRUE(m_storage->IsRefreshArmed());
        delays << m_storage->RefreshDelayMs();
        now += delays.last();
    }
    EXPECT_EQ(reads, 4);
    EXPECT_EQ(delays, QList<int>({60000, 120000, 240000, 480000}));
    // Reported once for the whole series, with the first retry delay.
    EXPECT_EQ(reported, QList<int>({60000}));
    EXPECT_TRUE(log.Joined().contains("next try in 60 s")) << log.Joined().toStdString();
    EXPECT_TRUE(log.Joined().contains("next try in 480 s")) << log.Joined().toStdString();

    // A whole load ends the series: the usual interval again, and a later failure is told anew.
    m_provider.failWith.clear();
    m_events.clear();
    m_storage->StartLoadAddressBooksEntries(true, 900000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadEnded(); }, 10000));
    // Back to 900000 plus 1000.
    EXPECT_EQ(m_storage->RefreshDelayMs(), 901000);
    m_provider.failWith = "Not Found";
    m_events.clear();
    m_storage->StartLoadAddressBooksEntries(true, 900000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadEnded(); }, 10000));
    // The first failure with a filled cache: RetryDelay(1, 901000) takes 60000 but no less than
    // 901000. It is reported because the success started a new series.
    EXPECT_EQ(m_storage->RefreshDelayMs(), 901000);
    EXPECT_EQ(reported, QList<int>({60000, 901000}));
}

// The cases expect 60000 doubled for each failure after the first, capped at 3600000 and never
// below the refresh delay. Six failures give 60000 times 32 = 1920000; seven would give 3840000
// and hit the cap; five with 901000 give 960000.
TEST(ContactsStorageRefreshTest, RetryDelayDoublesUpToAnHour)
{
    struct Case
    {
        int failedLoads;
        int refreshDelay;
        int delay;
    };
    const Case cases[] = {{1, 1000, 60000},    {2, 1000, 120000},   {6, 1000, 1920000},  {7, 1000, 3600000},
                          {40, 1000, 3600000}, {1, 901000, 901000}, {3, 901000, 901000}, {5, 901000, 960000}};
    for (const Case &c : cases)
        EXPECT_EQ(TContactsStorage::RetryDelay(c.failedLoads, c.refreshDelay), c.delay) << c.failedLoads;
}

// The cases expect the interval plus 1000, and 1000 when the interval is zero or negative or the
// cache is empty; -5 gives 1000, not 995.
TEST(ContactsStorageRefreshTest, DelayFromInterval)
{
    struct Case
    {
        qint64 interval;
        bool cacheEmpty;
        int delay;
    };
    const Case cases[] = {{900000, false, 901000}, {60000, false, 61000}, {1500, false, 2000},
                          {0, false, 1000},        {900000, true, 1000},  {-5, false, 1000}};
    for (const Case &c : cases)
        EXPECT_EQ(TContactsStorage::RefreshDelay(c.interval, c.cacheEmpty), c.delay) << c.interval;
}

TEST_F(ContactsStorageTest, GroupWisePersonalBookIsUpdatedInPlace)
{
    // With a GroupWise connection the second load checks the cache first and fetches only what
    // changed.
    m_storage->SetConnectionType(GWConnection);
    m_storage->SetAddressBooksList({"Alpha"});
    m_storage->StartLoadAddressBooksEntries(false, 60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadEnded(); }, 10000));

    // Alma's revision rises to 2 and Anton is new; Albert is unchanged.
    m_provider.books["Alpha"] = {contact("Albert", "1"), contact("Alma", "2"), contact("Anton", "1")};
    m_events.clear();
    m_storage->StartLoadAddressBooksEntries(false, 60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadEnded(); }, 10000));
    const QStringList calls = m_provider.calls();
    EXPECT_TRUE(calls.contains(QStringLiteral("entries Alpha %1").arg(rtCacheCheck)));
    // Only the changed and the new entry are read by list.
    EXPECT_TRUE(calls.contains("by list Alpha: Alma,Anton")) << calls.join("\n").toStdString();
    TAddressBookEntries *entries = nullptr;
    TErrorObject error;
    ASSERT_TRUE(m_storage->GetAddressBookEntriesFromTable("Alpha", entries, error));
    // The list from the table is the caller's to free.
    std::unique_ptr<TAddressBookEntries> owned(entries);
    QStringList names;
    for (const auto &entry : owned->Entries())
        names << entry->ContactName() + "/" + entry->Revision();
    names.sort();
    EXPECT_EQ(names, QStringList({"Albert/1", "Alma/2", "Anton/1"}));
}

} // namespace
