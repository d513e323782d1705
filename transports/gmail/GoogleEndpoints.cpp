/*
 * Keeps one endpoint set for the whole process behind a mutex. Reads return it by value, so a
 * later replacement does not change a copy already taken.
 */
#include "transports/gmail/GoogleEndpoints.h"

#include <QMutex>

namespace {

QMutex endpointsMutex;
TGoogleEndpoints &endpoints()
{
    static TGoogleEndpoints current;
    return current;
}

} // namespace

TGoogleEndpoints GetGoogleEndpoints()
{
    QMutexLocker lock(&endpointsMutex);
    return endpoints();
}

void SetGoogleEndpoints(const TGoogleEndpoints &value)
{
    QMutexLocker lock(&endpointsMutex);
    endpoints() = value;
}
