/*
 * Defines the logging category lcCommons, under the name "qv.commons".
 */
#include "commons_clients/system/CommonsLog.h"

Q_LOGGING_CATEGORY(lcCommons, "qv.commons")
