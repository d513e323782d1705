#pragma once

#include <QLoggingCategory>

// Messages of the fax documents (fax fields, TIFF pages, PDF export), shown on the terminal.
Q_DECLARE_LOGGING_CATEGORY(lcDocuments)
