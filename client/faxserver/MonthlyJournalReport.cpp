/*
 * Fetches and opens the monthly journal report. It checks in order the owner email, the IsIP
 * check, the server greeting and the server version. The returned outcome names the first check
 * that failed.
 */
#include "client/faxserver/MonthlyJournalReport.h"

#include "client/faxserver/FaxServerUi.h"
#include "client/faxserver/FaxServerVersion.h"
#include "client/faxserver/FaxTCPClient.h"
#include "commons_clients/texts/LanguageTexts.h"

TMonthlyJournalReport::TOutcome TMonthlyJournalReport::Show(QWidget *owner, const QDate &month, bool detailed) const
{
    const QString owner_email = m_env.OwnerEmail();
    if (owner_email.isEmpty())
        return NoOwner;
    if (!m_env.IsIP())
        return NotIP;
    m_ui.ShowWait(owner, GetLanguageText(169));
    // The outcome advances as each check passes, so whichever step stops the chain leaves its own
    // failure value.
    TOutcome outcome = Unreachable;
    const QString host = m_env.ServerIP();
    const int port = m_env.ServerPort();
    const QString greeting = TFaxTCPClient::TCPConnectCheck(host, port);
    if (!greeting.isEmpty()) {
        outcome = WrongServerVersion;
        const QString file = m_env.WorkFile(QStringLiteral("Journal.htm"));
        const QString type = detailed ? QStringLiteral("detailed") : QStringLiteral("compact");
        if (TFaxServerVersion::FromGreeting(greeting) == 1) {
            outcome = FetchFailed;
            if (!file.isEmpty() && TFaxTCPClient::GetOrdersLogFromServer(month.month(), month.year(), owner_email, type,
                                                                         file, host, port)) {
                m_ui.OpenDocument(file);
                outcome = Opened;
            }
        }
    }
    // The wait notice closes on every path past the owner and IsIP checks, failed fetches
    // included.
    m_ui.CloseWait();
    return outcome;
}
