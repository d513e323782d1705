#pragma once

#include "commons_clients/records/ErrorObject.h"

class TAddressBookEntries;

// A provider's own thread that reads one address book (handed out as `loadThread` by
// GetAddressBookEntries): the caller polls it, then waits and takes its results.
class IAddressBookLoadThread
{
public:
    virtual ~IAddressBookLoadThread() = default;

    virtual bool IsThreadTerminated() const = 0;
    // 0 to 100.
    virtual int Progress() const = 0;
    virtual void RequestTermination() = 0;
    // Read after the thread has ended.
    virtual TErrorObject Error() const = 0;
    // The entries read; the caller owns them. Read after the thread has ended.
    virtual TAddressBookEntries *TakeAddressBookEntries() = 0;
};
