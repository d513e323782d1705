#pragma once

#include <QLoggingCategory>

// Messages of the client commons (settings, language files, helpers), shown on the terminal.
Q_DECLARE_LOGGING_CATEGORY(lcCommons)
