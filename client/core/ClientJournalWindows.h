#pragma once

#include <QDateTime>

// The journal windows the controller opens (one simple, one detailed and one pending journal);
// the program's windows implement it, tests may replace it.
class IClientJournalWindows
{
public:
    virtual ~IClientJournalWindows() = default;
    // The journal the fax server offers; a message when the server cannot tell.
    virtual void ShowJournalForm() = 0;
    // Pending mode ignores the dates. Shows the window only when its list was loaded.
    virtual bool ShowDetailedJournalForm(const QDateTime &beginDateTime, const QDateTime &endDateTime,
                                         bool pendingsFaxesMode) = 0;
    // Shows the open journals in the current language.
    virtual void DesignLanguage() {}
};
