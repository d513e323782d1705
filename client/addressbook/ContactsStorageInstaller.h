#pragma once

// Gives every transport layer made from now on the address-book storage with its SQLite cache in
// the work folder. A transport without address books never starts a load, so it behaves as before.
#include <QString>

#include <functional>

namespace ContactsStorageInstaller {

// onCacheUnopenable gets the reason when a storage's cache file cannot be opened (the window
// layer shows it in the "Error" box); the storage then works without a cache.
void Install(std::function<void(const QString &reason)> onCacheUnopenable = {});

} // namespace ContactsStorageInstaller
