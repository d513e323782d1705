/*
 * Defines the lcClient logging category that the fax-server client logs through.
 */
#include "client/faxserver/ClientLog.h"

Q_LOGGING_CATEGORY(lcClient, "qv.client")
