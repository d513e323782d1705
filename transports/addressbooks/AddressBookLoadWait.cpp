#include "transports/addressbooks/AddressBookLoadWait.h"

#include "commons_clients/system/EventServingWait.h"
#include "transports/addressbooks/AddressBookEntries.h"
#include "transports/core/AddressBookLoadThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <memory>

namespace AddressBookLoadWait {

namespace {

// A thread that heeds no stop: it outlives its caller and frees itself once it ends.
void leaveToItself(QThread *thread)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        thread->moveToThread(application->thread());
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (thread->isFinished())
        thread->deleteLater();
}

} // namespace

bool TakeResults(QThread *loadThread, TAddressBookEntries *&list, TErrorObject &error,
                 const std::function<void(IAddressBookLoadThread &)> &whileWaiting,
                 const std::function<bool()> &stopRequested)
{
    std::unique_ptr<QThread> owned(loadThread);
    auto *provider = dynamic_cast<IAddressBookLoadThread *>(loadThread);
    if (!provider)
        return false;
    // Known to the program's waits: a quit asks the thread to end.
    const EventServingWait::TNestedWait nested;
    QElapsedTimer sinceStop;
    while (!provider->IsThreadTerminated()) {
        if (!sinceStop.isValid() && (EventServingWait::Cancelled() || (stopRequested && stopRequested()))) {
            provider->RequestTermination();
            sinceStop.start();
        }
        // Nobody waits longer for a provider that ignores the stop.
        if (sinceStop.isValid() && sinceStop.hasExpired(StopGraceMs)) {
            leaveToItself(owned.release());
            return false;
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
