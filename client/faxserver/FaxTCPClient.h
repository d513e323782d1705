#pragma once

#include "commons_clients/system/ExchangeLimits.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class QIODevice;

// Line-command client of the fax server: every operation opens one connection, reads the
// server's greeting line, sends one command line ("WORD|arg|arg" + CR LF) and either closes,
// receives a file until the server closes, or receives a short text. No state between calls.
// Each reply has a size cap; called on the GUI thread, the exchange runs beside it, so the
// program's own servers keep answering while a slow server is waited for.
// Arguments containing CR, LF or "|" are refused (they would add commands or fields).
class TFaxTCPClient
{
public:
    // Waits of one connection. Defaults: 3000 ms to connect, 15 s for the greeting and for
    // each pause while receiving, 120 s for the whole exchange from connecting to the end of the
    // reply. Tests shorten them.
    struct TTimeouts
    {
        int ConnectMs = 3000;
        int GreetingMs = 15000;
        int IdleMs = 15000;
        int ReplyMs = ExchangeLimits::DeadlineMs();
    };
    static TTimeouts Timeouts();
    static void SetTimeouts(const TTimeouts &timeouts);

    // Bounds of one template refresh: how many templates it fetches and how many bytes of them
    // in all. Defaults: the settings MaxTemplateCount and MaxTemplatesTotalMB.
    struct TTemplateLimits
    {
        int MaxCount;
        qint64 MaxTotalBytes;
        static TTemplateLimits FromSettings();
    };

    static bool GetTemplateListFromServer(const QString &sXMLFilename, const QString &sHost, int nPort);
    // A template that arrives empty is none: the file in place (or none) stays.
    static bool GetTemplateFromServer(const QString &sDestinationFilename, const QString &sSourceFilename,
                                      const QString &sHost, int nPort);
    // Refreshes the templates folder: fetches the list and every template that is new, changed
    // (later `modifieddate`) or missing locally. The previous list stays until a new one is read.
    // The whole refresh runs beside the GUI thread (a list may hold many thousand records); it
    // stops fetching, with a log line, at either bound, and at once when the program quits.
    static bool GetNewTemplatesFromServer(const QString &templatepath, const QString &sHost, int nPort);
    static bool GetNewTemplatesFromServer(const QString &templatepath, const QString &sHost, int nPort,
                                          const TTemplateLimits &limits);
    static bool GetExtensionsFromServer(const QString &sXMLFilename, const QString &sHost, int nPort);
    static bool GetOrderStateFromServer(QString &sState, const QString &sMessageID, const QString &sHost, int nPort);
    static bool CancelOrderOnServer(const QString &sMessageID, const QString &sHost, int nPort);
    static bool CancelMassFaxOnServer(const QString &sMassFaxID, const QString &sHost, int nPort);
    static bool SetJobsSendAgainOnServer(const QStringList &messagesID, const QString &_host, int _port);
    static bool SetOrderDelayOnServer(const QString &sMessageID, const QDateTime &dDelayedDeliveryTime,
                                      const QString &sHost, int nPort);
    static bool SetMassFaxDelayOnServer(const QString &sMassFaxID, const QDateTime &dDelayedDeliveryTime,
                                        const QString &sHost, int nPort);
    static bool GetOrdersXMLLogFromServer(const QDateTime &beginDateTime, const QDateTime &endDateTime,
                                          const QString &senderID, const QString &destinationFilename,
                                          const QString &host, int port);
    static bool GetPendingsXMLLogFromServer(const QString &senderID, const QString &destinationFilename,
                                            const QString &host, int port);
    static bool GetOrdersLogFromServer(int nMonth, int nYear, const QString &sSenderID, const QString &sType,
                                       const QString &sDestinationFilename, const QString &sHost, int nPort);
    static bool GetJobPDF(const QString &jobID, const QString &destinationFilename, const QString &host, int port);
    static bool GetMinClientVersionFromServer(QString &sClientVersion, const QString &sHost, int nPort);
    static bool GetMassFaxLogFromServer(const QString &sMassFaxID, const QString &sDestinationFilename,
                                        const QString &sHost, int nPort);
    static bool GetOrderLogFromServer(const QString &sMessageID, const QString &sDestinationFilename,
                                      const QString &sHost, int nPort);
    static bool GetOrdersLogFromServerEx(int beginDateTime, int endDateTime, const QString &senderId,
                                         const QString &journalType, const QString &destinationFileName,
                                         const QString &serverHost, int serverPort);
    // Why the last exchange with a fax server failed, for the person: "host:port: reason"; empty
    // when it did not fail or asked no server.
    static QString LastFailure();
    // The greeting with its first "200" removed, trimmed; empty when the server cannot be reached.
    static QString TCPConnectCheck(const QString &remoteHost, int remotePort);

    // Builds "WORD|arg|..."; empty when an argument contains CR, LF or "|".
    static QString BuildCommand(const QString &word, const QStringList &arguments);
    // A server-supplied file name that may be used inside a local folder: not empty, no path
    // separator, not "." or "..".
    static bool IsPlainFileName(const QString &name);

private:
    static bool SendCommandToServer(const QString &command, const QString &host, int port);
    // `tooLong` tells whether a failure came from a reply longer than maxBytes. With `empty`
    // given, a reply without data is a failure too, and `empty` tells whether that was the cause.
    static bool GetInfoFromServerToFile(const QString &command, const QString &file, const QString &host, int port,
                                        qint64 maxBytes = ExchangeLimits::kMaxPacketBytes, bool *tooLong = nullptr,
                                        bool *empty = nullptr);
    static bool GetInfoFromServerToString(const QString &command, QString &text, const QString &host, int port);
    static bool ReceiveReply(const QString &command, QIODevice &sink, qint64 maxBytes, const QString &host, int port,
                             bool *tooLong = nullptr);
    static bool RefreshTemplates(const QString &templatepath, const QString &sHost, int nPort,
                                 const TTemplateLimits &limits);
};
