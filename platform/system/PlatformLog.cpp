/*
 * Defines the lcPlatform logging category under the name qv.platform.
 */
#include "platform/system/PlatformLog.h"

Q_LOGGING_CATEGORY(lcPlatform, "qv.platform")
