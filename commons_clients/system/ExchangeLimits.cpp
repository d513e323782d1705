/*
 * Reads the exchange deadlines: each is a default in milliseconds that an environment variable can
 * replace.
 */
#include "commons_clients/system/ExchangeLimits.h"

#include <QByteArray>

namespace ExchangeLimits {

namespace {

int fromEnvironment(const char *name, int defaultMs)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    // An unset, non-numeric, zero or negative value keeps the default, so "0" or "-5" both give
    // defaultMs.
    return ok && value > 0 ? value : defaultMs;
}

} // namespace

int DeadlineMs(int defaultMs) { return fromEnvironment("QUORVANE_TEST_DEADLINE_MS", defaultMs); }

int EndOfMailReplyMs(int defaultMs) { return fromEnvironment("QUORVANE_TEST_END_OF_MAIL_REPLY_MS", defaultMs); }

} // namespace ExchangeLimits
