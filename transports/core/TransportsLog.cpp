/*
 * Defines the transports' logging category, which can be switched by its name, qv.transports.
 */
#include "transports/core/TransportsLog.h"

Q_LOGGING_CATEGORY(lcTransports, "qv.transports")
