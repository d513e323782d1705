#pragma once

#include "commons_clients/records/ErrorObject.h"
#include "platform/groupwise/GroupWiseObjects.h"
#include "transports/addressbooks/AddressBookEntry.h"

#include <functional>

// Turns a GroupWise address-book entry into the client's entry; shared by the load thread and the
// transport (group members).
namespace GroupWiseEntryReader {

struct TOptions
{
    // Fax number, phone and organization from the fields named in GroupWise's language.
    bool namedFields = true;
    // Every field of the entry with its id, name and value.
    bool allFields = true;
    // Level of the error for a missing entry.
    TErrorLevel nullLevel = elWarning;
    // Where an exception is reported: "<owner>.CreateAddressBookEntry".
    QString owner;
    // Asked between fields; true ends the entry without result.
    std::function<bool()> terminated;
};

// nullptr for a missing entry (language text 204), an ObjType other than 1, 2 and 4 (no error),
// an exception (reported at level elError) or termination.
TAddressBookEntryPtr Create(const IGWAddressBookEntryPtr &source, const TOptions &options, TErrorObject &error);

} // namespace GroupWiseEntryReader
