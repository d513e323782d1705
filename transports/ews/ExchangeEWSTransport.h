#pragma once

#include "transports/addressbooks/AddressBookEntry.h"
#include "transports/core/AbstractTransportLayer.h"

#include <QMutex>

#include <memory>

namespace EWS {
class TContact;
}
class TExchangeEWSConnector;
class TEWSMessage;
class TMessagesFolder;

// The Exchange account: sends fax messages through EWS, names the mailbox owner, and reads the
// contacts folders and the global address list as address books.
class TExchangeEWSTransport : public TAbstractTransportLayer
{
public:
    static constexpr const char *FaxMessageClass = "IPM.Note.QuorvaneMessage";

    TExchangeEWSTransport();
    ~TExchangeEWSTransport() override;

    bool GetLocalFieldNamesFromProvider(const QString &addressBookName, TAddressBookFieldNames &localFieldNames,
                                        TErrorObject &error) override;
    void DestroyConnect() override;
    TTypeOfConnection GetConnectionType() override { return ExchangeConnection; }
    bool SendMail(QString &messageId, const TMailObject &mailObject, TErrorObject &error) override;
    bool GetOwnerInfo(TOwnerInfo &ownerInfo, TErrorObject &error, bool getRootOwner) override;
    bool GetAddressBookList(QStringList *&addressBookList, TErrorObject &error) override;
    bool GetAddressBookEntries(const QString &addressBookName, TAddressBookEntries *&addressBookEntries,
                               QThread *&loadThread, TErrorObject &error,
                               TLoadingAddressBookProgressEvent onChangeProgress,
                               TGetAddressBookEntriesType receivingType) override;

    TExchangeEWSConnector &Connector() const;
    // Held by each operation for as long as it runs.
    std::shared_ptr<TExchangeEWSConnector> SharedConnector() const;
    // The twelve fields with their provider ids and local names.
    static TAddressBookFieldNames FieldNames();
    static TAddressBookEntryPtr ContactToEntry(const EWS::TContact &contact);
    static std::unique_ptr<TEWSMessage> CreateFaxMessage(TMessagesFolder &folder, const TMailObject &mailObject);

private:
    QMutex m_fieldNamesMutex;
    TAddressBookFieldNames fFieldNames;
};
