/*
 * Loads the fax journal: it checks the environment, asks the fax server over TCP to write the XML
 * order log into the work folder, and parses that file into orders. A wait window covers the
 * exchange, and a message box reports a log that did not arrive.
 */
#include "client/faxserver/FaxJournalLoader.h"

#include "client/faxserver/FaxJournalLog.h"
#include "client/faxserver/FaxServerUi.h"
#include "client/faxserver/FaxServerUnreachable.h"
#include "client/faxserver/FaxTCPClient.h"
#include "commons_clients/texts/LanguageTexts.h"

bool TFaxJournalLoader::Load(QWidget *owner, bool pendingMode, bool showWait, const QDateTime &begin,
                             const QDateTime &end, QList<TFaxJournalOrder> &orders) const
{
    orders.clear();
    if (!m_env.IsIP())
        return false;
    if (showWait)
        m_ui.ShowWait(owner, GetLanguageText(pendingMode ? 307 : 169));
    const QString email = m_env.OwnerEmail();
    // Without an owner there is no sender to ask for. The wait window that may have been opened
    // above is closed before returning.
    if (email.isEmpty()) {
        m_ui.CloseWait();
        return false;
    }
    const QString host = m_env.ServerIP();
    const int port = m_env.ServerPort();
    const QString file = m_env.WorkFile(QStringLiteral("FaxXMLOrdersLog.xml"));
    bool delivered = false;
    bool result = false;
    // A failed connect check skips the log request. With delivered still false, the message below
    // is then shown.
    if (!file.isEmpty() && !TFaxTCPClient::TCPConnectCheck(host, port).isEmpty()) {
        delivered = pendingMode ? TFaxTCPClient::GetPendingsXMLLogFromServer(email, file, host, port)
                                : TFaxTCPClient::GetOrdersXMLLogFromServer(begin, end, email, file, host, port);
        if (delivered)
            result = TFaxJournalLog::ParseFaxesListXml(file, pendingMode, orders);
    }
    m_ui.CloseWait();
    // A log that arrived but did not parse returns false without a message; only a failed delivery
    // is reported.
    if (!delivered)
        m_ui.ShowMessage(owner, FaxServerUnreachable::Text(host, port), GetLanguageText(FaxServerUnreachable::kCaption),
                         IFaxServerUi::iconInformation);
    return result;
}
