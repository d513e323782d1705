#pragma once

#include "commons_clients/records/ErrorObject.h"
#include "commons_clients/records/SharedTypes.h"
#include "transports/core/TransportTypes.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QThread;

// What a transport layer needs of its contacts storage: the delegates the storage calls back,
// the load start, the stop before the transport's connector goes, and the cache look-ups. The
// address-book module supplies the real storage through SetContactsStorageFactory; until one is
// registered, transports get a storage that loads nothing.
class IContactsStorage : public QObject
{
    Q_OBJECT
public:
    using TGetAddressBookEntries =
        std::function<bool(const QString &addressBookName, TAddressBookEntries *&addressBookEntries,
                           QThread *&loadThread, TErrorObject &error, TLoadingAddressBookProgressEvent onChangeProgress,
                           TGetAddressBookEntriesType receivingType)>;
    using TGetAddressBookEntriesByList =
        std::function<bool(const QString &addressBookName, const QStringList &requestedDisplayNamesList,
                           TAddressBookEntries *&addressBookEntries, QThread *&loadThread, TErrorObject &error,
                           TGetAddressBookEntriesType receivingType)>;
    using TGetLocalFieldNamesFromProvider = std::function<bool(
        const QString &addressBookName, TAddressBookFieldNames &localFieldNames, TErrorObject &error)>;
    using TGetAddressBookList = std::function<bool(QStringList *&addressBookList, TErrorObject &error)>;
    using TGetAddressBookType = std::function<TAddressBookType(const QString &addressBookName, TErrorObject &error)>;

    virtual ~IContactsStorage() = default;

    TGetAddressBookEntries GetAddressBookEntriesDelegate;
    TGetAddressBookEntriesByList GetAddressBookEntriesByListDelegate;
    TGetAddressBookList GetAddressBookListDelegate;
    TGetAddressBookType GetAddressBookTypeDelegate;
    TGetLocalFieldNamesFromProvider GetLocalFieldNamesFromProviderDelegate;

    virtual void SetConnectionType(TTypeOfConnection connectionType) = 0;
    // Takes the names of the books to load.
    virtual void SetAddressBooksList(const QStringList &addressBooks) = 0;
    virtual void StartLoadAddressBooksEntries(bool cacheEnabled, qint64 intervalMs) = 0;
    // Ends the loader and refresh threads; afterwards no delegate is called any more.
    virtual void StopThreads() = 0;
    virtual bool TerminatedGetAddressBooksEntries() const = 0;
    virtual bool GetLocalFieldNamesFromTable(const QString &addressBookName, TAddressBookFieldNames &localFieldNames,
                                             TErrorObject &error) = 0;
    virtual bool GetAddressBookEntriesFromTable(const QString &addressBookName,
                                                TAddressBookEntries *&addressBookEntries, TErrorObject &error) = 0;

    // Name completion of the compose form: kind 1 matches the start of the display name, kind 2
    // the start of a fax number. A storage without cache finds nothing.
    enum THintSearchKind { hsName = 1, hsFaxNumber = 2 };
    virtual bool GetHintsByMask(const QString &mask, int searchKind, THintEntries &hits)
    {
        Q_UNUSED(mask);
        Q_UNUSED(searchKind);
        hits.clear();
        return false;
    }
    // All selected address books are loaded.
    virtual bool IsReady() const { return false; }
    // A window follows the loading progress (AddressBookLoading) on its own thread: queued when
    // that is not the storage's, else at once, so that it gets exactly what the storage raises
    // (nothing of a load stopped meanwhile). A window that goes receives nothing more; a window
    // subscribed twice receives each message once.
    template <typename Receiver>
    void SubscribeLoadDataEvent(const Receiver *window, void (Receiver::*slot)(const QString &, int))
    {
        connect(this, &IContactsStorage::AddressBookLoading, window, slot,
                Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection));
    }
    void UnsubscribeLoadDataEvent(const QObject *window)
    {
        disconnect(this, &IContactsStorage::AddressBookLoading, window, nullptr);
    }
    // A new refresh interval; a storage with a cache arms its next load with it.
    virtual void ChangeCacheInterval(qint64 intervalMs) { Q_UNUSED(intervalMs); }

signals:
    // Loading progress, raised from the event loop of the thread that owns the storage, never
    // inside a call into it: book name (empty at start and end) and 0 to 100, or 150 when the
    // load has ended.
    void AddressBookLoading(const QString &addressBookName, int progress);
    // A load failed after one that did not (or after the start): the user is told once, not at
    // every retry. The message is the provider's; the next try comes after nextTryMs.
    void LoadFailed(const QString &message, int nextTryMs);
};

using TContactsStorageFactory = std::function<std::unique_ptr<IContactsStorage>()>;

// The storage every new transport layer gets; an empty factory restores the one that loads nothing.
void SetContactsStorageFactory(TContactsStorageFactory factory);
std::unique_ptr<IContactsStorage> CreateContactsStorage();
