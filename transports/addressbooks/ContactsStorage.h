#pragma once

#include "transports/addressbooks/AddressBooksCacheDB.h"
#include "transports/core/ContactsStorageSeam.h"

#include <QMutex>
#include <QTimer>

#include <atomic>
#include <memory>

class TThreadLoadAddressBooksEntries;

// The local copy of a transport's address books: a loader thread fills the cache database from the
// provider, a timer starts the next load after the cache interval, and name completion searches the
// cache. The loader's progress is raised as AddressBookLoading on the thread that owns the
// storage; loads start only on that thread.
class TContactsStorage : public IContactsStorage
{
public:
    // An empty path means the cache file in the work folder.
    explicit TContactsStorage(const QString &cacheFile = QString());
    ~TContactsStorage() override;

    TAddressBooksCacheDB &CacheDB() { return *_cacheDB; }
    TTypeOfConnection ConnectionType() const { return _connectionType; }

    void SetConnectionType(TTypeOfConnection connectionType) override { _connectionType = connectionType; }
    void SetAddressBooksList(const QStringList &addressBooks) override;
    void StartLoadAddressBooksEntries(bool cacheEnabled, qint64 intervalMs) override;
    void StopThreads() override;
    bool TerminatedGetAddressBooksEntries() const override { return _terminatedGetAddressBooksEntries; }
    bool GetLocalFieldNamesFromTable(const QString &addressBookName, TAddressBookFieldNames &localFieldNames,
                                     TErrorObject &error) override;
    bool GetAddressBookEntriesFromTable(const QString &addressBookName, TAddressBookEntries *&addressBookEntries,
                                        TErrorObject &error) override;
    bool GetHintsByMask(const QString &mask, int searchKind, THintEntries &hits) override;
    bool IsReady() const override { return _ready; }
    void ChangeCacheInterval(qint64 intervalMs) override;

    // The provider's field names of the book being loaded, blanks trimmed; also handed to the loader.
    void SetFieldNames(const TAddressBookFieldNames &fieldNames);
    TAddressBookFieldNames FieldNames() const;

    // Whether a refresh is armed, and in how many milliseconds it fires.
    bool IsRefreshArmed() const { return _refreshTimer.isActive(); }
    int RefreshDelayMs() const { return _refreshTimer.interval(); }

    // Delay before the next load: 1 s when the cache holds no book, else the interval rounded up
    // to whole seconds plus one second.
    static int RefreshDelay(qint64 intervalMs, bool cacheEmpty);
    // After the given number of loads in a row that failed (1 and on): a minute, doubling with
    // each further failure up to an hour, and never sooner than the refresh delay.
    static int RetryDelay(int failedLoads, int refreshDelayMs);
    static constexpr int FirstRetryMs = 60 * 1000;
    static constexpr int LastRetryMs = 60 * 60 * 1000;
    int FailedLoadsInARow() const { return _failedLoads; }

    // The longest the owner thread waits for a stopped loader: the loader ends its provider
    // exchange at once, so only a provider that ignores the stop makes the wait run out. When
    // the program quits, such a loader is left to end by itself; otherwise it is waited for.
    static constexpr int StopWaitMs = 1000;

private:
    void stopLoadingThread();
    void leaveLoaderToItself();
    void fillAddressBookListForCache();
    void deleteTablesOfUnselectedBooks();
    void startRefreshThread(qint64 intervalMs);
    // The loader's events, on the owner thread.
    void AddressBookLoadedHandler(const QString &addressBookName, int progress);
    void FullLoadedHandler(const TErrorObject &error);
    bool onOwnerThread() const;

    mutable QMutex _criticalSection;
    // Shared with the loader, which may outlive this storage when the program quits.
    std::shared_ptr<TAddressBooksCacheDB> _cacheDB;
    mutable QMutex _fieldNamesMutex;
    TAddressBookFieldNames _fieldNames;
    std::unique_ptr<TThreadLoadAddressBooksEntries> _threadLoadAddressBooksEntries;
    QTimer _refreshTimer;
    QStringList _addressBooksListForNameCompletion;
    QStringList _addressBooksListForCache;
    bool _cacheForAllEnabled = false;
    std::atomic<bool> _ready{false};
    std::atomic<bool> _terminatedGetAddressBooksEntries{false};
    // Set by StopThreads: a pending refresh must not start another load.
    std::atomic<bool> _threadsStopped{false};
    // Loads in a row that ended with a failed read; 0 after a whole one.
    int _failedLoads = 0;
    qint64 _interval = 0;
    TTypeOfConnection _connectionType = SMTPConnection;
};
