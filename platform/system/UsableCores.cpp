/*
 * Counts the affinity mask's CPUs, or takes Qt's ideal thread count when the mask cannot be read.
 */
#include "platform/system/UsableCores.h"

#include <QThread>

#include <algorithm>

#include <sched.h>

int UsableCores::Count()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, QThread::idealThreadCount());
}
