#pragma once

// Gives every transport layer made from now on the address-book storage with its SQLite cache in
// the work folder. A transport without address books never starts a load, so it behaves as before.
namespace ContactsStorageInstaller {

void Install();

} // namespace ContactsStorageInstaller
