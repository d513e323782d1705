/*
 * Defines the client's logging category "qv.client", which the header declares.
 */
#include "client/core/ClientLog.h"

Q_LOGGING_CATEGORY(lcClient, "qv.client")
