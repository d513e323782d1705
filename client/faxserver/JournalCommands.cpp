/*
 * Turns the journal's order commands into fax server requests. Each one reads host and port from
 * the environment. For an order of a mass fax whose user confirms, it addresses the whole mass fax
 * instead of the single message.
 */
#include "client/faxserver/JournalCommands.h"

#include "client/faxserver/FaxServerUi.h"
#include "client/faxserver/FaxTCPClient.h"
#include "commons_clients/texts/LanguageTexts.h"

bool TJournalCommands::wholeMassFax(QWidget *owner, const TFaxJournalRecord &order, int captionText) const
{
    // The user is asked only when the order has a mass fax id; a No answer falls back to the
    // single message id.
    return !order.MassFaxID.isEmpty() && m_ui.AskYesNo(owner, GetLanguageText(20045), GetLanguageText(captionText));
}

bool TJournalCommands::Cancel(QWidget *owner, const TFaxJournalRecord &order) const
{
    const QString host = m_env.ServerIP();
    const int port = m_env.ServerPort();
    if (wholeMassFax(owner, order, 20051))
        return TFaxTCPClient::CancelMassFaxOnServer(order.MassFaxID, host, port);
    return TFaxTCPClient::CancelOrderOnServer(order.MessageID, host, port);
}

bool TJournalCommands::SendNow(QWidget *owner, const TFaxJournalRecord &order) const
{
    const QString host = m_env.ServerIP();
    const int port = m_env.ServerPort();
    // Send now sets the order's delayed delivery time to the present moment.
    const QDateTime now = m_env.Now();
    if (wholeMassFax(owner, order, 20050))
        return TFaxTCPClient::SetMassFaxDelayOnServer(order.MassFaxID, now, host, port);
    return TFaxTCPClient::SetOrderDelayOnServer(order.MessageID, now, host, port);
}

bool TJournalCommands::SendAgain(const TFaxJournalRecord &job) const
{
    if (job.JobID.isEmpty())
        return false;
    return TFaxTCPClient::SetJobsSendAgainOnServer({job.JobID}, m_env.ServerIP(), m_env.ServerPort());
}
