#include "commons_clients/system/ExchangeLimits.h"

#include <QByteArray>

namespace ExchangeLimits {

int DeadlineMs(int defaultMs)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("QUORVANE_TEST_DEADLINE_MS", &ok);
    return ok && value > 0 ? value : defaultMs;
}

} // namespace ExchangeLimits
