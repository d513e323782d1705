/*
 * Keeps at most one window of each journal kind in QPointer fields, which turn null when Qt
 * deletes the window; each window is created with WA_DeleteOnClose. A new request closes the
 * previous window of its kind and schedules its deletion before the new one is built. The
 * destructor instead closes and deletes whatever is left at once. ShowJournalForm asks the server
 * for its version and chooses the month form or today's detailed list from it.
 */
#include "client/gui/journal/JournalWindows.h"

#include "client/faxserver/FaxServerUi.h"
#include "client/faxserver/FaxServerUnreachable.h"
#include "client/faxserver/FaxServerVersion.h"
#include "client/gui/journal/JournalForm.h"
#include "client/gui/journal/frmFaxDetailedJournal.h"
#include "commons_clients/texts/LanguageTexts.h"

namespace {
// This is used in the destructor: the window is closed and then deleted immediately rather than
// through the event loop.
template <typename T> void closeAndFree(QPointer<T> &form)
{
    if (form) {
        form->close();
        delete form.data();
    }
    form = nullptr;
}

// Freed once the event loop runs, not here: the form replaced may be the one whose list is being
// loaded further down the stack (a second click while it waits for the server).
template <typename T> void closeAndRelease(QPointer<T> &form)
{
    if (form) {
        form->close();
        // Checked again because closing runs the window's close handling, after which the QPointer
        // may already be null.
        if (form)
            form->deleteLater();
    }
    form = nullptr;
}

void bringToFront(QWidget *w)
{
    // Showing, raising and activating puts a new or existing window in front with the focus.
    w->show();
    w->raise();
    w->activateWindow();
}
} // namespace

TJournalWindows::TJournalWindows(TFaxServerEnvironment environment, IFaxServerUi &ui)
    : m_env(std::move(environment)), m_ui(ui)
{
}

TJournalWindows::~TJournalWindows()
{
    closeAndFree(m_journalForm);
    closeAndFree(m_detailed);
    closeAndFree(m_pending);
}

void TJournalWindows::ShowJournalForm()
{
    // The wait window stays up while the version request blocks.
    m_ui.ShowWait(nullptr, GetLanguageText(307));
    const int version = TFaxServerVersion::GetServerVersion(m_env);
    // Version 1 gets the month form and 2 today's detailed list. -1 gets the unreachable message
    // after the wait window is closed, and any other value shows nothing.
    if (version == 1) {
        closeAndRelease(m_journalForm);
        m_journalForm = new TJournalForm(m_env, m_ui);
        m_journalForm->setAttribute(Qt::WA_DeleteOnClose);
        bringToFront(m_journalForm);
    } else if (version == 2) {
        const QDate today = m_env.Now().date();
        // The range covers the whole of today by the environment's clock, from 00:00:00 to
        // 23:59:59.
        ShowDetailedJournalForm(QDateTime(today, QTime(0, 0, 0)), QDateTime(today, QTime(23, 59, 59)), false);
    }
    m_ui.CloseWait();
    if (version == -1)
        m_ui.ShowMessage(nullptr, FaxServerUnreachable::Text(m_env.ServerIP(), m_env.ServerPort()),
                         GetLanguageText(FaxServerUnreachable::kCaption), IFaxServerUi::iconInformation);
}

bool TJournalWindows::ShowDetailedJournalForm(const QDateTime &beginDateTime, const QDateTime &endDateTime,
                                              bool pendingsFaxesMode)
{
    if (pendingsFaxesMode)
        m_ui.ShowWait(nullptr, GetLanguageText(307));
    QPointer<TfrmFaxDetailedJournal> &form = pendingsFaxesMode ? m_pending : m_detailed;
    closeAndRelease(form);
    form = new TfrmFaxDetailedJournal(m_env, m_ui);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetPendingsFaxesMode(pendingsFaxesMode);
    const bool loaded = form->LoadFaxesList(beginDateTime, endDateTime);
    if (pendingsFaxesMode)
        m_ui.CloseWait();
    // form is checked again because loading may run the event loop, during which the new window
    // can be closed and deleted.
    if (loaded && form)
        bringToFront(form);
    return loaded;
}

void TJournalWindows::DesignLanguage()
{
    // Only windows that still exist follow the language change.
    if (m_journalForm)
        m_journalForm->DesignLanguage();
    if (m_detailed)
        m_detailed->DesignLanguage();
    if (m_pending)
        m_pending->DesignLanguage();
}
