#pragma once

#include <QLoggingCategory>

// Messages of the client program (fax server, pipe and window messages), shown on the terminal.
Q_DECLARE_LOGGING_CATEGORY(lcClient)
