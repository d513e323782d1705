#pragma once

#include <QLoggingCategory>

// Messages of the platform layer (settings files, sockets, processes, secrets), shown on the terminal.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
