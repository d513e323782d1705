/*
 * Defines the logging category the header declares, named qv.documents.
 */
#include "documents/imaging/DocumentsLog.h"

Q_LOGGING_CATEGORY(lcDocuments, "qv.documents")
