#include "transports/core/ContactsStorageSeam.h"

#include <QMutex>

namespace {

// Loads nothing and has no cache: the storage of a transport without address books.
class TEmptyContactsStorage : public IContactsStorage
{
public:
    void SetConnectionType(TTypeOfConnection) override {}
    void SetAddressBooksList(const QStringList &) override {}
    void StartLoadAddressBooksEntries(bool, qint64) override {}
    void StopThreads() override {}
    bool TerminatedGetAddressBooksEntries() const override { return false; }
    bool GetLocalFieldNamesFromTable(const QString &, TAddressBookFieldNames &localFieldNames, TErrorObject &) override
    {
        localFieldNames.clear();
        return false;
    }
    bool GetAddressBookEntriesFromTable(const QString &, TAddressBookEntries *&, TErrorObject &) override
    {
        return false;
    }
    // Nothing to load is a load that has ended: windows show that all address books are loaded.
    bool IsReady() const override { return true; }
};

QMutex factoryMutex;
TContactsStorageFactory storageFactory;

} // namespace

void SetContactsStorageFactory(TContactsStorageFactory factory)
{
    QMutexLocker lock(&factoryMutex);
    storageFactory = std::move(factory);
}

std::unique_ptr<IContactsStorage> CreateContactsStorage()
{
    TContactsStorageFactory factory;
    {
        QMutexLocker lock(&factoryMutex);
        factory = storageFactory;
    }
    if (factory)
        if (auto storage = factory())
            return storage;
    return std::make_unique<TEmptyContactsStorage>();
}
