#pragma once

#include "platform/groupwise/GroupWiseFilter.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>

// The GroupWise client's automation objects as the client calls them. Collections count from 1.
// A member that has nothing to give answers nullptr (the automation's null or empty variant);
// every member may throw TGroupWiseException, as the automation objects raise.

class IGWMessage;
class IGWMessages;
class IGWAccount;
class IGWAddressBookEntries;

using IGWMessagePtr = std::shared_ptr<IGWMessage>;
using IGWMessagesPtr = std::shared_ptr<IGWMessages>;
using IGWAccountPtr = std::shared_ptr<IGWAccount>;

// BoxType of a message.
enum TGWBoxType { gwbIncoming = 1, gwbOutgoing = 2, gwbPersonal = 3, gwbDraft = 4 };

// ObjType values the client reads.
enum TGWObjType { gwoUser = 1, gwoResource = 2, gwoGroup = 4 };
constexpr int kGWAttachmentFile = 1;
constexpr int kGWSystemAddressBook = 2;
// Shared value of a folder that another user shares with this one.
constexpr int kGWSharedToMe = 2;

// Sender of a message, owner of an account.
struct TGWAddress
{
    QString DisplayName;
    QString EmailAddress;
};

class IGWAttachment
{
public:
    virtual ~IGWAttachment() = default;
    virtual QString Filename() = 0;
    virtual int ObjType() = 0;
    virtual void Save(const QString &path) = 0;
    virtual void Delete() = 0;
};
using IGWAttachmentPtr = std::shared_ptr<IGWAttachment>;

class IGWAttachments
{
public:
    virtual ~IGWAttachments() = default;
    virtual int Count() = 0;
    virtual IGWAttachmentPtr Item(int index) = 0;
    // The file is copied into the message; nullptr when GroupWise refuses it.
    virtual IGWAttachmentPtr Add(const QString &path) = 0;
};

class IGWRecipients
{
public:
    virtual ~IGWRecipients() = default;
    virtual int Count() = 0;
    virtual QString Item(int index) = 0;
    virtual void Add(const QString &address) = 0;
};

class IGWMessage
{
public:
    virtual ~IGWMessage() = default;
    virtual QString MessageID() = 0;
    virtual QString Subject() = 0;
    virtual void SetSubject(const QString &value) = 0;
    virtual QString BodyText() = 0;
    virtual void SetBodyText(const QString &value) = 0;
    virtual QString FromText() = 0;
    virtual void SetFromText(const QString &value) = 0;
    virtual TGWAddress Sender() = 0;
    virtual QDateTime CreationDate() = 0;
    virtual int BoxType() = 0;
    virtual QString ClassName() = 0;
    virtual void SetRead(bool value) = 0;
    virtual void SetViewName(const QString &value) = 0;
    virtual std::shared_ptr<IGWRecipients> Recipients() = 0;
    virtual std::shared_ptr<IGWAttachments> Attachments() = 0;
    virtual void Send() = 0;
    virtual IGWMessagePtr Forward() = 0;
    // Moves the message to the trash.
    virtual void Delete() = 0;
};

class IGWMessages
{
public:
    virtual ~IGWMessages() = default;
    virtual int Count() = 0;
    virtual IGWMessagePtr Item(int index) = 0;
    // The message with that id in this collection, or nullptr.
    virtual IGWMessagePtr ItemById(const QString &messageId) = 0;
    // A new draft of the given message class in the folder; nullptr outside a folder.
    virtual IGWMessagePtr Add(const QString &messageClass) = 0;
    virtual IGWMessagesPtr Find(const TGWFilter &filter) = 0;
};

class IGWFolder
{
public:
    virtual ~IGWFolder() = default;
    virtual QString Name() = 0;
    virtual int Shared() = 0;
    virtual IGWMessagesPtr Messages() = 0;
};
using IGWFolderPtr = std::shared_ptr<IGWFolder>;

class IGWFolders
{
public:
    virtual ~IGWFolders() = default;
    virtual int Count() = 0;
    virtual IGWFolderPtr Item(int index) = 0;
};

class IGWTrashEntry
{
public:
    virtual ~IGWTrashEntry() = default;
    virtual QString MessageID() = 0;
    // Purges the entry.
    virtual void Delete() = 0;
};

class IGWTrashEntries
{
public:
    virtual ~IGWTrashEntries() = default;
    virtual int Count() = 0;
    // The entry of a message id, or nullptr when that id is not in the trash.
    virtual std::shared_ptr<IGWTrashEntry> ItemEx(const QString &messageId) = 0;
};

class IGWTrash
{
public:
    virtual ~IGWTrash() = default;
    virtual std::shared_ptr<IGWTrashEntries> TrashEntries() = 0;
};

class IGWField
{
public:
    virtual ~IGWField() = default;
    virtual qint32 FieldID() = 0;
    virtual QString Name() = 0;
    virtual QString Value() = 0;
};
using IGWFieldPtr = std::shared_ptr<IGWField>;

class IGWFields
{
public:
    virtual ~IGWFields() = default;
    virtual int Count() = 0;
    virtual IGWFieldPtr Item(int index) = 0;
    // Item(name, type): the field of that name, nullptr when the entry has none.
    virtual IGWFieldPtr ItemByName(const QString &name, int fieldType) = 0;
};

class IGWFieldDefinitions
{
public:
    virtual ~IGWFieldDefinitions() = default;
    virtual int Count() = 0;
    // A definition gives FieldID and Name, like a field without value.
    virtual IGWFieldPtr Item(int index) = 0;
};

class IGWAddressBookEntry
{
public:
    virtual ~IGWAddressBookEntry() = default;
    virtual int ObjType() = 0;
    virtual QString DisplayName() = 0;
    virtual QString EmailAddress() = 0;
    virtual QString EmailType() = 0;
    virtual QString RevisionNumber() = 0;
    virtual std::shared_ptr<IGWFields> Fields() = 0;
    // Members of a group; nullptr for other entries.
    virtual std::shared_ptr<IGWAddressBookEntries> Members() = 0;
};
using IGWAddressBookEntryPtr = std::shared_ptr<IGWAddressBookEntry>;

class IGWAddressBookEntries
{
public:
    virtual ~IGWAddressBookEntries() = default;
    virtual int Count() = 0;
    virtual IGWAddressBookEntryPtr Item(int index) = 0;
    // Nullptr or an empty collection when nothing matches.
    virtual std::shared_ptr<IGWAddressBookEntries> Find(const TGWFilter &filter) = 0;
};
using IGWAddressBookEntriesPtr = std::shared_ptr<IGWAddressBookEntries>;

class IGWAddressBook
{
public:
    virtual ~IGWAddressBook() = default;
    virtual QString Name() = 0;
    virtual int ObjType() = 0;
    virtual IGWAddressBookEntriesPtr AddressBookEntries() = 0;
    virtual std::shared_ptr<IGWFieldDefinitions> FieldDefinitions() = 0;
};
using IGWAddressBookPtr = std::shared_ptr<IGWAddressBook>;

class IGWAddressBooks
{
public:
    virtual ~IGWAddressBooks() = default;
    virtual int Count() = 0;
    virtual IGWAddressBookPtr Item(int index) = 0;
};

class IGWAccount
{
public:
    virtual ~IGWAccount() = default;
    virtual std::shared_ptr<IGWAddressBooks> AddressBooks() = 0;
    virtual IGWFolderPtr Mailbox() = 0;
    virtual IGWFolderPtr WorkFolder() = 0;
    virtual std::shared_ptr<IGWFolders> AllFolders() = 0;
    virtual IGWMessagesPtr AllMessages() = 0;
    virtual TGWAddress Owner() = 0;
    // Throws when the id is not a message of this account's own folders.
    virtual IGWMessagePtr GetMessage(const QString &messageId) = 0;
    // The account of another user this one may act for, or nullptr.
    virtual IGWAccountPtr Proxy(const QString &emailAddress) = 0;
    virtual std::shared_ptr<IGWTrash> Trash() = 0;
};

class IGWSession
{
public:
    virtual ~IGWSession() = default;
    // The signed-in account, nullptr when the login failed.
    virtual IGWAccountPtr Login() = 0;
};

class IGWCommander
{
public:
    virtual ~IGWCommander() = default;
    virtual bool Execute(const QString &command, QString &result) = 0;
};

// The variants the transport hands around hold these pointers.
Q_DECLARE_METATYPE(IGWAccountPtr)
Q_DECLARE_METATYPE(IGWMessagePtr)

namespace GroupWiseObjects {

inline QVariant ToVariant(const IGWAccountPtr &account) { return account ? QVariant::fromValue(account) : QVariant(); }
inline QVariant ToVariant(const IGWMessagePtr &message) { return message ? QVariant::fromValue(message) : QVariant(); }
// nullptr for an unassigned variant or one holding something else.
inline IGWAccountPtr AccountOf(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<IGWAccountPtr>() ? value.value<IGWAccountPtr>() : nullptr;
}
inline IGWMessagePtr MessageOf(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<IGWMessagePtr>() ? value.value<IGWMessagePtr>() : nullptr;
}

} // namespace GroupWiseObjects
