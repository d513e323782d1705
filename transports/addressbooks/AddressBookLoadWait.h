#pragma once

#include "commons_clients/records/ErrorObject.h"

#include <functional>

class IAddressBookLoadThread;
class QThread;
class TAddressBookEntries;

// Waiting for a provider's load thread and taking what it read: shared by the address-book
// cache and the recipient picker.
namespace AddressBookLoadWait {

// Polls the thread every 100 ms (running `whileWaiting` at each poll) until it has ended, frees
// it, and takes its error record; unless that error is critical, its entries replace `list`.
// False when the thread is no load thread or its error is critical.
bool TakeResults(QThread *loadThread, TAddressBookEntries *&list, TErrorObject &error,
                 const std::function<void(IAddressBookLoadThread &)> &whileWaiting);

} // namespace AddressBookLoadWait
