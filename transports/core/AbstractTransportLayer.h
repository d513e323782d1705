#pragma once

#include "commons_clients/records/ErrorObject.h"
#include "commons_clients/records/MailObject.h"
#include "commons_clients/records/SharedTypes.h"
#include "transports/core/AbstractConnector.h"
#include "transports/core/ContactsStorageSeam.h"
#include "transports/core/TransportTypes.h"

#include <QStringList>
#include <QVariant>

#include <exception>
#include <memory>

class QThread;

// One mail system as the client sees it. Providers override what they offer; the rest answers
// TransportTexts::kNotSupported. Each layer owns one connector (made by the concrete class) and
// one contacts storage (made here).
class TAbstractTransportLayer
{
public:
    TAbstractTransportLayer();
    virtual ~TAbstractTransportLayer();
    TAbstractTransportLayer(const TAbstractTransportLayer &) = delete;
    TAbstractTransportLayer &operator=(const TAbstractTransportLayer &) = delete;

    TAbstractConnector *Connector() const { return _connector.get(); }
    IContactsStorage *ContactsStorage() const { return _contactsStorage.get(); }

    virtual bool GetLocalFieldNamesFromProvider(const QString &addressBookName, TAddressBookFieldNames &localFieldNames,
                                                TErrorObject &error) = 0;
    virtual bool CreateConnect(TErrorObject &error);
    virtual void DestroyConnect() = 0;
    virtual TTypeOfConnection GetConnectionType() = 0;
    virtual bool SendMail(QString &messageId, const TMailObject &mailObject, TErrorObject &error) = 0;
    virtual bool SaveMailInWorkFolder(QString &messageId, const TMailObject &mailObject, TErrorObject &error);
    virtual bool GetMessageById(const QString &messageId, const QString &pathToAttachmentFolder,
                                TMailObject &mailObject, TErrorObject &error, bool &blockBrowseFaxes);
    virtual bool ConvertMailToMailObject(const QVariant &mailMessage, const QString &pathToAttachmentFolder,
                                         TMailObject &mailObject, TErrorObject &error);
    virtual bool SaveAttachmentFromMail(const QString &messageId, const QString &attachmentName,
                                        const QString &savingFileName, TErrorObject &error);
    virtual bool DeleteAttachmentFromMail(const QString &messageId, const QString &fileName, TErrorObject &error);
    virtual bool GetMailById(const QString &messageId, const QString &messageParent, QVariant &mail,
                             TErrorObject &error, bool &blockBrowseFaxes);
    virtual bool GetOwnerInfo(TOwnerInfo &ownerInfo, TErrorObject &error, bool getRootOwner) = 0;
    // The caller owns the new list.
    virtual bool GetAddressBookList(QStringList *&addressBookList, TErrorObject &error) = 0;
    virtual TAddressBookType GetAddressBookType(const QString &addressBookName, TErrorObject &error);
    virtual bool GetAddressBookEntries(const QString &addressBookName, TAddressBookEntries *&addressBookEntries,
                                       QThread *&loadThread, TErrorObject &error,
                                       TLoadingAddressBookProgressEvent onChangeProgress,
                                       TGetAddressBookEntriesType receivingType) = 0;
    virtual bool GetAddressBookEntriesByList(const QString &addressBookName,
                                             const QStringList &requestedDisplayNamesList,
                                             TAddressBookEntries *&addressBookEntries, QThread *&loadThread,
                                             TErrorObject &error, TGetAddressBookEntriesType receivingType);
    virtual bool GetGroupMembers(const QString &addressBookName, const TAddressBookEntry &groupEntry,
                                 const TAddressBookEntries &addressBookEntries, TAddressBookEntries *&groupMembers,
                                 TErrorObject &error);
    virtual bool GetGroupMembers(const QString &addressBookName, const QString &groupName,
                                 TAddressBookEntries *&groupMembers, TErrorObject &error);
    virtual bool FindFaxnumber(const QString &Email, QString &FaxNumber, TErrorObject &error);

    bool GetLocalFieldNames(const QString &addressBookName, TAddressBookFieldNames &localFieldNames,
                            TErrorObject &error, bool getFieldNamesDirectlyFromProvider);
    bool GetLocalFieldNamesFromCache(const QString &addressBookName, TAddressBookFieldNames &localFieldNames,
                                     TErrorObject &error);
    bool GetAddressBookEntriesFromCache(const QString &addressBookName, TAddressBookEntries *&addressBookEntries,
                                        TErrorObject &error);

protected:
    // Sets TransportTexts::kNotSupported and answers False: the operation does not exist for this
    // provider.
    static bool NotAvailable(TErrorObject &error);
    // An exception caught inside an operation: "<class>: <message> (<TransportTexts::kExceptionIn> <operation>)."
    static bool ExceptionToError(TErrorObject &error, const std::exception &exception, const QString &operation);
    // For concrete destructors: ends the storage's threads before the connector goes.
    void StopBackgroundWork();

    // Shared: an operation that waits for its provider holds the connector, so whatever frees the
    // layer meanwhile cannot free the connector under it.
    std::shared_ptr<TAbstractConnector> _connector;
    std::unique_ptr<IContactsStorage> _contactsStorage;
};
