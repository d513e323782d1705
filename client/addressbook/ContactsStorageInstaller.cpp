/*
 * Registers a factory for address-book storages that reports, through the optional callback, each
 * new storage whose cache did not open.
 */
#include "client/addressbook/ContactsStorageInstaller.h"

#include "transports/addressbooks/ContactsStorage.h"

namespace ContactsStorageInstaller {

void Install(std::function<void(const QString &reason)> onCacheUnopenable)
{
    SetContactsStorageFactory([onCacheUnopenable] {
        auto storage = std::make_unique<TContactsStorage>();
        // Without a callback the failure goes unreported; the storage is returned either way.
        if (!storage->CacheDB().IsOpen() && onCacheUnopenable)
            onCacheUnopenable(storage->CacheDB().OpenError());
        return storage;
    });
}

} // namespace ContactsStorageInstaller
