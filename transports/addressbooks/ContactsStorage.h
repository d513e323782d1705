#pragma once

#include "transports/addressbooks/AddressBooksCacheDB.h"
#include "transports/core/ContactsStorageSeam.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>

class TThreadLoadAddressBooksEntries;

// The local copy of a transport's address books: a loader thread fills the cache database from the
// provider, a timer starts the next load after the cache interval, and name completion searches the
// cache. Progress reaches the subscribers as events posted to the thread that owns the storage;
// loads start only on that thread.
class TContactsStorage : public QObject, public IContactsStorage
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
    int SubscribeLoadDataEvent(TLoadingStateHandler handler) override;
    void UnsubscribeLoadDataEvent(int subscription) override;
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

private:
    void stopLoadingThread();
    void fillAddressBookListForCache();
    void deleteTablesOfUnselectedBooks();
    void startRefreshThread(qint64 intervalMs);
    // Runs on the owner thread; events of an earlier load are dropped.
    void deliver(quint64 load, const QString &addressBookName, int progress);
    void fullLoaded(quint64 load);
    void post(quint64 load, const QString &addressBookName, int progress);
    bool onOwnerThread() const;

    mutable QMutex _criticalSection;
    std::unique_ptr<TAddressBooksCacheDB> _cacheDB;
    mutable QMutex _fieldNamesMutex;
    TAddressBookFieldNames _fieldNames;
    std::unique_ptr<TThreadLoadAddressBooksEntries> _threadLoadAddressBooksEntries;
    QTimer _refreshTimer;
    QStringList _addressBooksListForNameCompletion;
    QStringList _addressBooksListForCache;
    mutable QMutex _subscribersMutex;
    QMap<int, TLoadingStateHandler> _subscribers;
    int _nextSubscription = 1;
    bool _cacheForAllEnabled = false;
    std::atomic<bool> _ready{false};
    std::atomic<bool> _terminatedGetAddressBooksEntries{false};
    // Set by StopThreads: a pending refresh must not start another load.
    std::atomic<bool> _threadsStopped{false};
    qint64 _interval = 0;
    TTypeOfConnection _connectionType = SMTPConnection;
    // Counts loads; posted events carry the number of the load that sent them.
    std::atomic<quint64> _load{0};
};
