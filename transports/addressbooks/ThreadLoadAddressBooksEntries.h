#pragma once

#include "commons_clients/records/ErrorObject.h"
#include "commons_clients/records/SharedTypes.h"
#include "transports/core/ContactsStorageSeam.h"

#include <QMutex>
#include <QThread>

#include <atomic>
#include <memory>

class TAddressBooksCacheDB;
class TAddressBookEntries;

// Reads the books of the cache list from the provider and writes them into the cache, one book
// after the other. It reports through the two signals, raised on this thread; their receivers
// connect queued, so it never waits for them.
class TThreadLoadAddressBooksEntries : public QThread
{
    Q_OBJECT
public:
    TThreadLoadAddressBooksEntries(IContactsStorage::TGetAddressBookEntries getAddressBookEntries,
                                   IContactsStorage::TGetAddressBookEntriesByList getAddressBookEntriesByList,
                                   IContactsStorage::TGetAddressBookType getAddressBookType,
                                   IContactsStorage::TGetLocalFieldNamesFromProvider getLocalFieldNames,
                                   const QStringList &addressBooksListFull);
    ~TThreadLoadAddressBooksEntries() override;

    void SetConnectionType(TTypeOfConnection type) { _connectionType = type; }
    void SetCacheDB(std::shared_ptr<TAddressBooksCacheDB> cacheDB) { _cacheDB = std::move(cacheDB); }
    void SetFieldNames(const TAddressBookFieldNames &fieldNames);
    TAddressBookFieldNames FieldNames() const;
    // With caching of all books: the provider's list of every book, asked on this thread before
    // the first book is loaded; its books missing from the list given are loaded after them.
    void SetGetAddressBookListDelegate(IContactsStorage::TGetAddressBookList getAddressBookList)
    {
        _GetAddressBookListDelegate = std::move(getAddressBookList);
    }

    // Raises OnLoadAddressBook with an empty name and 0 (a load starts) on the caller's thread; the
    // storage calls it before start(), so that the message goes with this loader's other ones.
    void AnnounceStart() { emit OnLoadAddressBook(QString(), 0); }

    // Asks the thread to end at its next check.
    void Terminate() { _terminated = true; }
    bool IsTerminationRequested() const { return _terminated; }
    // For a provider's exchange: True on a loader thread asked to end, and on any thread once
    // the program quits, so a slow or endless read ends between pages and within a request.
    static bool StopRequestedHere();

signals:
    // A book starts (0), the provider's progress through it (1 to 100), or it is stored (100).
    void OnLoadAddressBook(const QString &addressBookName, int progress);
    // Every book has been worked through; not raised when the load was stopped.
    void OnFullLoaded(const TErrorObject &error);

protected:
    void run() override;

private:
    bool stopRequested() const { return _terminated; }
    void appendProviderBooks();
    bool getDataFromProvider(const QString &name, const QStringList *requestedNames, TGetAddressBookEntriesType type,
                             TAddressBookEntries *&list, TErrorObject &error);
    // Waits for a provider's own load thread, forwarding its progress, and takes its entries;
    // frees the thread.
    bool takeFromLoadThread(const QString &name, QThread *loadThread, TAddressBookEntries *&list, TErrorObject &error);
    bool updateChangedEntries(const QString &name, TAddressBookEntries *&list, TErrorObject &error);
    bool createAndFillAddressBookTable(const QString &name, const TAddressBookEntries &entries,
                                       const TAddressBookFieldNames &fields, TErrorObject &error);

    IContactsStorage::TGetAddressBookEntries _getAddressBookEntriesDelegate;
    IContactsStorage::TGetAddressBookEntriesByList _getAddressBookEntriesByListDelegate;
    IContactsStorage::TGetAddressBookType _GetAddressBookTypeDelegate;
    IContactsStorage::TGetLocalFieldNamesFromProvider _GetLocalFieldNamesFromProviderDelegate;
    IContactsStorage::TGetAddressBookList _GetAddressBookListDelegate;
    QStringList _addressBooksListFull;
    mutable QMutex _fieldNamesMutex;
    TAddressBookFieldNames _fieldNames;
    std::shared_ptr<TAddressBooksCacheDB> _cacheDB;
    TTypeOfConnection _connectionType = SMTPConnection;
    std::atomic<bool> _terminated{false};
};
