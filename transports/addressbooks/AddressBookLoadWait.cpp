#include "transports/addressbooks/AddressBookLoadWait.h"

#include "commons_clients/system/EventServingWait.h"
#include "transports/addressbooks/AddressBookEntries.h"
#include "transports/core/AddressBookLoadThread.h"

#include <QThread>

#include <memory>

namespace AddressBookLoadWait {

bool TakeResults(QThread *loadThread, TAddressBookEntries *&list, TErrorObject &error,
                 const std::function<void(IAddressBookLoadThread &)> &whileWaiting)
{
    const std::unique_ptr<QThread> owned(loadThread);
    auto *provider = dynamic_cast<IAddressBookLoadThread *>(loadThread);
    if (!provider)
        return false;
    // Known to the program's waits: a quit asks the thread to end.
    const EventServingWait::TNestedWait nested;
    bool terminationRequested = false;
    while (!provider->IsThreadTerminated()) {
        if (EventServingWait::Cancelled() && !terminationRequested) {
            provider->RequestTermination();
            terminationRequested = true;
        }
        if (whileWaiting)
            whileWaiting(*provider);
        QThread::msleep(100);
    }
    loadThread->wait();
    error = provider->Error();
    if (error.FErrorLevel == elCritical)
        return false;
    delete list;
    list = provider->TakeAddressBookEntries();
    return true;
}

} // namespace AddressBookLoadWait
