#pragma once

#include "platform/groupwise/GroupWiseObjects.h"
#include "transports/addressbooks/AddressBookEntry.h"
#include "transports/core/AbstractTransportLayer.h"

#include <optional>

class TGroupWiseConnector;

// The user's GroupWise client as the client's mail system: fax jobs go out as messages of their
// own class, unsent faxes are kept in the work folder, messages and attachments are read back,
// and address books are read, their entries on a thread with a session of its own.
class TGroupWiseTransport : public TAbstractTransportLayer
{
public:
    TGroupWiseTransport();
    ~TGroupWiseTransport() override;

    static inline const QString kFaxClass = QStringLiteral("GW.MESSAGE.MAIL.FAX");
    static inline const QString kSavedFaxClass = QStringLiteral("GW.MESSAGE.MAIL.SAVEDFAX");

    bool GetLocalFieldNamesFromProvider(const QString &addressBookName, TAddressBookFieldNames &localFieldNames,
                                        TErrorObject &error) override;
    void DestroyConnect() override;
    TTypeOfConnection GetConnectionType() override { return GWConnection; }
    bool SendMail(QString &messageId, const TMailObject &mailObject, TErrorObject &error) override;
    bool SaveMailInWorkFolder(QString &messageId, const TMailObject &mailObject, TErrorObject &error) override;
    bool GetMessageById(const QString &messageId, const QString &pathToAttachmentFolder, TMailObject &mailObject,
                        TErrorObject &error, bool &blockBrowseFaxes) override;
    // `mailMessage` holds an IGWMessagePtr.
    bool ConvertMailToMailObject(const QVariant &mailMessage, const QString &pathToAttachmentFolder,
                                 TMailObject &mailObject, TErrorObject &error) override;
    bool SaveAttachmentFromMail(const QString &messageId, const QString &attachmentName, const QString &savingFileName,
                                TErrorObject &error) override;
    bool DeleteAttachmentFromMail(const QString &messageId, const QString &fileName, TErrorObject &error) override;
    // `mail` receives an IGWMessagePtr.
    bool GetMailById(const QString &messageId, const QString &messageParent, QVariant &mail, TErrorObject &error,
                     bool &blockBrowseFaxes) override;
    bool GetOwnerInfo(TOwnerInfo &ownerInfo, TErrorObject &error, bool getRootOwner) override;
    bool GetAddressBookList(QStringList *&addressBookList, TErrorObject &error) override;
    TAddressBookType GetAddressBookType(const QString &addressBookName, TErrorObject &error) override;
    bool GetAddressBookEntries(const QString &addressBookName, TAddressBookEntries *&addressBookEntries,
                               QThread *&loadThread, TErrorObject &error,
                               TLoadingAddressBookProgressEvent onChangeProgress,
                               TGetAddressBookEntriesType receivingType) override;
    bool GetAddressBookEntriesByList(const QString &addressBookName, const QStringList &requestedDisplayNamesList,
                                     TAddressBookEntries *&addressBookEntries, QThread *&loadThread,
                                     TErrorObject &error, TGetAddressBookEntriesType receivingType) override;
    using TAbstractTransportLayer::GetGroupMembers;
    bool GetGroupMembers(const QString &addressBookName, const TAddressBookEntry &groupEntry,
                         const TAddressBookEntries &addressBookEntries, TAddressBookEntries *&groupMembers,
                         TErrorObject &error) override;
    bool FindFaxnumber(const QString &Email, QString &FaxNumber, TErrorObject &error) override;

    bool RemoveFromTrash(const QString &messageId, TErrorObject &error);

    // The message lookup: the message of an id, in the proxied account of `messageParent` when
    // that is given, else in the account and then in the folders shared to it.
    bool FindMail(const QString &messageId, const QString &messageParent, IGWMessagePtr &mail, bool &isDraft,
                  TErrorObject &error, bool &blockBrowseFaxes);

private:
    TGroupWiseConnector &GroupWiseConnector() const;
    IGWAccountPtr GetAccount(TErrorObject &error);
    // The account's address books; null with the error filled when there are none to read.
    std::shared_ptr<IGWAddressBooks> GetAddressBooks(TErrorObject &error);
    // The lookup in this account and the folders shared to it, whatever its browse setting.
    bool FindMail(const QString &messageId, IGWMessagePtr &mail, bool &isDraft, TErrorObject &error);
    bool FindOrCreateMail(const QString &messageId, IGWMessagePtr &message, bool &created, TErrorObject &error);
    bool FindOrCreateFaxMessageInWorkFolder(const QString &messageId, IGWMessagePtr &stored, IGWMessagePtr &message,
                                            TErrorObject &error);
    bool FillMessageFields(const IGWMessagePtr &message, const TMailObject &mailObject, TErrorObject &error,
                           bool sending);
    bool CreateAttachments(const IGWMessagePtr &mail, const QString &folder, QStringList &attachments,
                           TErrorObject &error);
    // The fax's record heard that its mail goes now; false, with the error, when it could not.
    static bool Recorded(const TMailObject &mailObject, const QString &messageId, TErrorObject &error);
    // Removes a message this transport no longer needs, with its trash entry; false when either
    // step fails.
    bool Discard(const IGWMessagePtr &message, const QString &messageId);
    int FindAddressBookIndex(const QString &addressBookName);
    IGWAddressBookEntriesPtr GetAddressBookEntriesFromGW(int index, TErrorObject &error);
    bool GetAddressBookEntriesFromGWWithThread(const QString &addressBookName,
                                               const std::optional<QStringList> &requestedDisplayNamesList,
                                               TGetAddressBookEntriesType receivingType, QThread *&loadThread,
                                               TErrorObject &error);
    TAddressBookEntryPtr CreateAddressBookEntry(const IGWAddressBookEntryPtr &entry, TErrorObject &error);
    TAddressBookEntryPtr FindAddressBookEntryInList(const TAddressBookEntries &entries,
                                                    const IGWAddressBookEntryPtr &member, TErrorObject &error);
};
