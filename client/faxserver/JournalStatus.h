#pragma once

#include <QString>

// Image and hint of an order or job state in the journal.
class TJournalStatus
{
public:
    // 2 unsent, 5 finished, 3 error, 4 ok, 6 canceled; -1 for any other state.
    static int ImageIndex(const QString &state);
    static QString Hint(const QString &state);
};
