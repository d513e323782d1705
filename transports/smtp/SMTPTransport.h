#pragma once

#include "transports/core/AbstractTransportLayer.h"

class TSMTPConnector;
class TMimeMessage;

// Hands fax jobs to a plain SMTP server: a login test and sending; no address books and no
// stored messages.
class TSMTPTransport : public TAbstractTransportLayer
{
public:
    TSMTPTransport();
    ~TSMTPTransport() override;

    static constexpr const char *MailerName = "QuorvaneClient 6.0";

    bool GetLocalFieldNamesFromProvider(const QString &addressBookName, TAddressBookFieldNames &localFieldNames,
                                        TErrorObject &error) override;
    bool CreateConnect(TErrorObject &error) override;
    void DestroyConnect() override;
    TTypeOfConnection GetConnectionType() override { return SMTPConnection; }
    bool SendMail(QString &messageId, const TMailObject &mailObject, TErrorObject &error) override;
    bool GetOwnerInfo(TOwnerInfo &ownerInfo, TErrorObject &error, bool getRootOwner) override;
    bool GetAddressBookList(QStringList *&addressBookList, TErrorObject &error) override;
    bool GetAddressBookEntries(const QString &addressBookName, TAddressBookEntries *&addressBookEntries,
                               QThread *&loadThread, TErrorObject &error,
                               TLoadingAddressBookProgressEvent onChangeProgress,
                               TGetAddressBookEntriesType receivingType) override;

    // The fax mail as both mail transports write it: mailer, a new GUID as Message-ID, the
    // subject, this From, the recipients as the To field, the body text and the attachments.
    static TMimeMessage FaxMessage(const TMailObject &mailObject, const QString &from);

private:
    TSMTPConnector &SmtpConnector() const;
    bool SendMailWithClient(const TMailObject &mailObject, TErrorObject &error);
};
