#pragma once

#include "transports/core/AbstractTransportLayer.h"

#include <QMutex>

class TGMailConnector;

// Sends fax jobs as mail through Gmail's SMTP server with OAuth 2 and offers the account's
// contact groups as address books.
class TGMailTransport : public TAbstractTransportLayer
{
public:
    // The book offered when the account has no contact groups; it lists all contacts.
    static constexpr const char *AllBookName = "All";

    TGMailTransport();
    ~TGMailTransport() override;

    bool GetLocalFieldNamesFromProvider(const QString &addressBookName, TAddressBookFieldNames &localFieldNames,
                                        TErrorObject &error) override;
    void DestroyConnect() override;
    TTypeOfConnection GetConnectionType() override { return GMailConnection; }
    // messageId receives the new message's identifier.
    bool SendMail(QString &messageId, const TMailObject &mailObject, TErrorObject &error) override;
    bool GetOwnerInfo(TOwnerInfo &ownerInfo, TErrorObject &error, bool getRootOwner) override;
    bool GetAddressBookList(QStringList *&addressBookList, TErrorObject &error) override;
    bool GetAddressBookEntries(const QString &addressBookName, TAddressBookEntries *&addressBookEntries,
                               QThread *&loadThread, TErrorObject &error,
                               TLoadingAddressBookProgressEvent onChangeProgress,
                               TGetAddressBookEntriesType receivingType) override;

    // The From field: the sender's name (when given) quoted before the account's address.
    static QString FromField(const QString &fromText, const QString &login);

private:
    TGMailConnector &GMailConnector() const;
    bool SendWithToken(QString &messageId, const TMailObject &mailObject, const QString &accessToken,
                       TErrorObject &error);
    bool ReadBook(const QString &addressBookName, const QString &accessToken, TAddressBookEntries &entries,
                  TGetAddressBookEntriesType receivingType);

    QMutex m_fieldNamesMutex;
    TAddressBookFieldNames _gmailFieldNames;
};
