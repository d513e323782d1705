#include "client/addressbook/ContactsStorageInstaller.h"

#include "transports/addressbooks/ContactsStorage.h"

namespace ContactsStorageInstaller {

void Install()
{
    SetContactsStorageFactory([] { return std::make_unique<TContactsStorage>(); });
}

} // namespace ContactsStorageInstaller
