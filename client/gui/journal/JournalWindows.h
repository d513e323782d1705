#pragma once

#include "client/core/ClientJournalWindows.h"
#include "client/faxserver/FaxServerEnvironment.h"
#include "client/gui/journal/JournalForm.h"
#include "client/gui/journal/frmFaxDetailedJournal.h"

#include <QDateTime>
#include <QPointer>

class IFaxServerUi;

// The controller's journal windows: one simple journal, one detailed journal and one pending
// journal. Each request replaces the window of its kind with a new one; a window the user closes
// frees itself. The controller's ShowJournalForm and ShowDetailedJournalForm hand over to here.
class TJournalWindows : public IClientJournalWindows
{
public:
    TJournalWindows(TFaxServerEnvironment environment, IFaxServerUi &ui);
    ~TJournalWindows() override;
    TJournalWindows(const TJournalWindows &) = delete;
    TJournalWindows &operator=(const TJournalWindows &) = delete;

    // The journal the fax server offers: the simple one for version 4.1 and 5.0, the detailed one
    // (today) for version 6; a box naming the server and why when it cannot tell.
    void ShowJournalForm() override;
    // Pending mode ignores the dates. Shows the window only when its list was loaded.
    bool ShowDetailedJournalForm(const QDateTime &beginDateTime, const QDateTime &endDateTime,
                                 bool pendingsFaxesMode) override;
    void DesignLanguage() override;

    TJournalForm *JournalForm() const { return m_journalForm; }
    TfrmFaxDetailedJournal *DetailedJournal() const { return m_detailed; }
    TfrmFaxDetailedJournal *PendingJournal() const { return m_pending; }

private:
    TFaxServerEnvironment m_env;
    IFaxServerUi &m_ui;
    QPointer<TJournalForm> m_journalForm;
    QPointer<TfrmFaxDetailedJournal> m_detailed;
    QPointer<TfrmFaxDetailedJournal> m_pending;
};
