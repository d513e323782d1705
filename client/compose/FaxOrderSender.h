#pragma once

#include "client/compose/ComposeRecipients.h"
#include "commons_clients/records/ErrorObject.h"
#include "commons_clients/records/FaxSendOutcome.h"
#include "commons_clients/records/MailObject.h"
#include "commons_clients/records/SharedTypes.h"
#include "documents/ordertext/FaxMessageConverter.h"

#include <QList>
#include <QStringList>

#include <functional>

// The send sequence of a composed fax, apart from the window: checks, the fax-server address, the
// body limit of GroupWise with the split over several messages, and one mail per part. The window
// turns the outcome into its dialogs or balloons.
class TFaxOrderSender
{
public:
    static constexpr int kGroupWiseBodyLimit = 32000;
    static constexpr int kPauseBetweenMessagesMs = 100;

    using SendMailFunction = std::function<bool(QString &messageId, const TMailObject &mail, TErrorObject &error)>;
    using PauseFunction = std::function<void(int ms)>;

    struct Request
    {
        TComposeRecipients *recipients = nullptr; // typed numbers become recipients when the list is empty
        QString typedNumbers;
        TTypeOfConnection connection = SMTPConnection;
        QString faxServerSetting; // the Faxserver setting, trimmed here
        bool useLongEmailRecipientFormat = false;
        QString subject;
        QString fromText;
        QStringList attachments;
        // Builds the order once the recipients are valid.
        std::function<TFaxMessageConverter()> buildOrder;
    };

    // Failed is not given by Send: the window uses it when an exception ended the send.
    enum Stage { InvalidRecipient, NoRecipient, NoFaxServer, TooLong, TransportFailed, Sent, Failed };

    struct Outcome
    {
        Stage stage = Sent;
        int invalidRecipient = -1; // with InvalidRecipient
        int excess = 0;            // with TooLong: characters over the limit
        TErrorObject error;        // with TransportFailed
        int messagesSent = 0;
        TFaxSendOutcome result = TFaxSendOutcome::Sent; // SendResultCode of the window
    };

    TFaxOrderSender(SendMailFunction sendMail, PauseFunction pause)
        : m_sendMail(std::move(sendMail)), m_pause(std::move(pause))
    {
    }

    // Steps 1 and 2 of a send: every recipient has a valid number (typed numbers become recipients
    // when there are none yet), and there is at least one. Sent when both pass.
    static Outcome CheckRecipients(TComposeRecipients &recipients, const QString &typedNumbers);

    Outcome Send(const Request &request, QString &currentMessageId);

    // A send in two steps: the mails are made from the window's fields (on the GUI thread), then
    // sent one after the other (any thread: only the send function and the pause are used).
    struct TPlan
    {
        Outcome outcome; // Sent when the mails may go
        QList<TMailObject> mails;
    };
    static TPlan Plan(const Request &request);
    Outcome SendPlanned(const TPlan &plan, QString &currentMessageId);

    // The order split so that every message stays within the limit; empty when that cannot be done.
    static QList<TFaxMessageConverter> SplitMessageByLength(const TFaxMessageConverter &order,
                                                            const TComposeRecipients &recipients, int limit);

private:
    SendMailFunction m_sendMail;
    PauseFunction m_pause;
};
