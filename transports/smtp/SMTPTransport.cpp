/*
 * Sends fax mails through a plain SMTP server. The constructor installs a TSMTPConnector, and
 * address book queries answer NotAvailable. SendMail builds a MIME message with FaxMessage, then
 * logs in with a fresh client and hands the encoded message to SmtpSendEnvelope inside
 * EventServingWait::Run. It turns any failure into the error text, and the in-clear refusal comes
 * before the server's reason. Standard exceptions become errors through ExceptionToError, named by
 * the method that caught them.
 */
#include "transports/smtp/SMTPTransport.h"

#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "transports/core/MailSendOutcome.h"
#include "transports/core/TransportSettings.h"
#include "transports/core/TransportTexts.h"
#include "transports/core/TransportsLog.h"
#include "transports/mime/MailAddress.h"
#include "transports/mime/MimeMessage.h"
#include "transports/smtp/SMTPConnector.h"
#include "transports/smtp/SmtpHelpers.h"

TSMTPTransport::TSMTPTransport()
{
    _connector = std::make_unique<TSMTPConnector>();
    _contactsStorage->SetConnectionType(SMTPConnection);
}

TSMTPTransport::~TSMTPTransport()
{
    StopBackgroundWork();
    _connector->Disconnect();
    _connector.reset();
}

// The static_cast holds because the constructor always installs a TSMTPConnector as _connector.
TSMTPConnector &TSMTPTransport::SmtpConnector() const { return static_cast<TSMTPConnector &>(*_connector); }

bool TSMTPTransport::GetLocalFieldNamesFromProvider(const QString &, TAddressBookFieldNames &localFieldNames,
                                                    TErrorObject &error)
{
    localFieldNames.clear();
    // Cleared first, so a caller never sees names left from an earlier call.
    return NotAvailable(error);
}

bool TSMTPTransport::CreateConnect(TErrorObject &error)
{
    try {
        return _connector->Connect(error);
    } catch (const std::exception &exception) {
        return ExceptionToError(error, exception, QStringLiteral("CreateConnect"));
    }
}

void TSMTPTransport::DestroyConnect() { _connector->Disconnect(); }

bool TSMTPTransport::GetOwnerInfo(TOwnerInfo &ownerInfo, TErrorObject &error, bool)
{
    try {
        // The sender may be written "Name <address>"; the mailbox owner is the address alone.
        const QString sender = TransportSettings::SMTPSenderEmail();
        ownerInfo.EmailAddress = SmtpAddressOf(sender);
        ownerInfo.DisplayName = sender;
        return true;
    } catch (const std::exception &exception) {
        return ExceptionToError(error, exception, QStringLiteral("GetOwnerInfo"));
    }
}

bool TSMTPTransport::GetAddressBookList(QStringList *&, TErrorObject &error) { return NotAvailable(error); }

bool TSMTPTransport::GetAddressBookEntries(const QString &, TAddressBookEntries *&, QThread *&, TErrorObject &error,
                                           TLoadingAddressBookProgressEvent, TGetAddressBookEntriesType)
{
    return NotAvailable(error);
}

bool TSMTPTransport::SendMail(QString & /* left unchanged */, const TMailObject &mailObject, TErrorObject &error)
{
    try {
        // On failure, the return value comes from MailSendOutcome::Failed, given the error that
        // SendMailWithClient filled in.
        return SendMailWithClient(mailObject, error) || MailSendOutcome::Failed(error);
    } catch (const std::exception &exception) {
        ExceptionToError(error, exception, QStringLiteral("SendMail"));
        return MailSendOutcome::Failed(error);
    }
}

TMimeMessage TSMTPTransport::FaxMessage(const TMailObject &mailObject, const QString &from)
{
    TMimeMessage message;
    message.XMailer = QLatin1String(MailerName);
    // A given Message-ID is kept, so EndGoing receives the same id that the header carries; an
    // empty one gets a new id.
    message.MessageId = mailObject.InternetMessageId.isEmpty() ? NewInternetMessageId() : mailObject.InternetMessageId;
    message.Subject = mailObject.Subject;
    message.From = from;
    // Quotes stay: they keep display names with commas and quoted local parts intact.
    message.To = mailObject.Recipients;
    message.BodyText = mailObject.BodyText;
    message.AttachmentFiles = mailObject.Attachments;
    return message;
}

bool TSMTPTransport::SendMailWithClient(const TMailObject &mailObject, TErrorObject &error)
{
    bool result = false;
    // Each mail gets its own client; no connection from CreateConnect is used.
    const std::unique_ptr<TSMTPSend> client = SmtpConnector().NewClient();
    const QString sender = TransportSettings::SMTPSenderEmail();
    // Why the message could not be built (an unreadable attachment); the server's reply says
    // nothing about that.
    QString buildFailure;
    QString serverReason; // the server's refusal, taken before QUIT answers
    // With no sender, nothing is sent and serverReason stays empty. EndOfMail stays NotReached, so
    // the error says the mail cannot have arrived.
    if (sender.isEmpty()) {
        qCWarning(lcTransports).noquote() << "SMTP sending failed: no sender address set";
    } else {
        const TMimeMessage message = FaxMessage(mailObject, sender);
        // The exchange runs beside the GUI thread, which keeps serving the program's own servers.
        EventServingWait::Run([&] {
            try {
                if (client->Login()) {
                    TEncodedMessage encoded;
                    std::function<bool()> endGoing;
                    if (mailObject.EndGoing)
                        endGoing = [&] { return mailObject.EndGoing(message.MessageId); };
                    // On failure, Encode explains why in buildFailure; result then stays false and
                    // nothing reaches the server.
                    if (message.Encode(encoded, buildFailure))
                        result = SmtpSendEnvelope(*client, sender, mailObject.Recipients, encoded, endGoing);
                    // Called only after the server accepted, and before Logout.
                    if (result && mailObject.Accepted)
                        mailObject.Accepted();
                }
            } catch (...) {
                // Ends the session before the exception leaves. A std::exception then reaches
                // SendMail's handler.
                client->Logout();
                throw;
            }
            if (!result) {
                qCWarning(lcTransports).noquote()
                    << "SMTP sending failed:" << (buildFailure.isEmpty() ? client->FailureForLog() : buildFailure);
                // The server's reason is only wanted when the message was built, and it must be
                // taken before Logout's QUIT replaces the reply.
                if (buildFailure.isEmpty())
                    serverReason = client->FailureReason();
            }
            client->Logout();
        });
    }
    // The server's last reply could be a success code that hides why nothing was sent, so the
    // client's own refusal is reported instead.
    if (!result && client->RefusedInClear) {
        error.SetErrorId(kMailNotSentErrorId);
        error.SetErrorMessage(GetLanguageText(TSMTPSend::RefusedInClearText));
    } else if (!result) {
        // EndOfMail is passed so the error can reflect how far the end of the mail got.
        SmtpSendFailure(error, client->EndOfMail, TSMTPConnector::SmtpText(TransportTexts::kSendFailed), serverReason);
    }
    return result;
}
