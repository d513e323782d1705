#pragma once

#include <QLoggingCategory>

// Messages of the fax-server client, shown on the terminal.
Q_DECLARE_LOGGING_CATEGORY(lcClient)
