#pragma once

#include "commons_clients/records/ErrorObject.h"

#include <functional>

class IAddressBookLoadThread;
class QThread;
class TAddressBookEntries;

// Waiting for a provider's load thread and taking what it read: shared by the address-book
// cache and the recipient picker.
namespace AddressBookLoadWait {

// How long a provider's thread is given to end once asked to stop.
constexpr int StopGraceMs = 500;

// Polls the thread every 100 ms (running `whileWaiting` at each poll) until it has ended, frees
// it, and takes its error record; unless that error is critical, its entries replace `list`.
// False when the thread is no load thread or its error is critical. A quit or `stopRequested`
// asks the thread to end; one that has not ended StopGraceMs later is left to end by itself
// (it frees itself then) and the answer is false.
bool TakeResults(QThread *loadThread, TAddressBookEntries *&list, TErrorObject &error,
                 const std::function<void(IAddressBookLoadThread &)> &whileWaiting,
                 const std::function<bool()> &stopRequested = {});

} // namespace AddressBookLoadWait
