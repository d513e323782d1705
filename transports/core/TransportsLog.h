#pragma once

#include <QLoggingCategory>

// Messages of the mail transports: a failed exchange names the peer's last reply, never a credential.
Q_DECLARE_LOGGING_CATEGORY(lcTransports)
