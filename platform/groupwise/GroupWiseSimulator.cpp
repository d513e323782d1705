/*
 * Simulates the GroupWise automation objects in memory. One shared TGWSimState holds the accounts,
 * folders, messages, trash, address books, error switches and call records. Every object handed
 * out (session, account, folder, message, attachment, entry and so on) holds only that state
 * pointer plus keys such as an account key, folder index, message id, book name or entry id, and
 * looks its data up again on each call. Each member first sleeps if BlockOn names it, then takes
 * the recursive lock and throws if ThrowOn names it; some members also answer nullptr when
 * AnswerNothingOn names them. TGroupWiseSimulator fills the state directly or from a JSON fixture,
 * then reads back what the client did.
 */
#include "platform/groupwise/GroupWiseSimulator.h"

#include "platform/groupwise/GroupWiseException.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

// The simulated objects read and change this state only while holding Lock. BlockIfAsked is the
// one exception: it sleeps outside the lock.
struct TGWSimState
{
    // MessageIds holds the folder's order. The message data itself lives in Messages under the
    // same id.
    struct TFolder
    {
        QString Name;
        // kGWSharedToMe marks a folder that another user shares; AllMessages and GetMessage leave
        // such folders out.
        int Shared = 0;
        QStringList MessageIds;
    };
    struct TBook
    {
        QString Name;
        int ObjType = 1;
        QList<TGWSimField> Definitions;
        QList<TGWSimEntry> Entries;
    };
    struct TAccount
    {
        TGWAddress Owner;
        // AddAccount creates the first two folders; Mailbox, WorkFolder and Forward index them
        // directly.
        QList<TFolder> Folders; // 0 the mailbox, 1 the work folder
        // Holds copies of whole messages. PutInTrash keeps each id here at most once.
        QList<TGWSimMessage> Trash;
        QList<TBook> Books;
        // The addresses this account may act for; Proxy compares them case-insensitively.
        QStringList ProxyFor;
    };

    // Recursive because LoadFixture holds the lock while calling AddFolder, which takes it again
    // on the same thread.
    mutable QRecursiveMutex Lock;
    QHash<QString, TAccount> Accounts; // by lower-case e-mail address
    // The address that Login signs in as and that Commander's EnvUserID(1) answers from. The first
    // AddAccount sets it unless SetUser or the fixture's "user" changes it later; it may be in any
    // case.
    QString User;
    QHash<QString, TGWSimMessage> Messages; // every message that is in a folder
    // One record per successful Send, in call order, for tests to inspect.
    QList<TGWSentRecord> Spool;
    // Maps a member name to the message of the TGroupWiseException that member throws on entry.
    QHash<QString, QString> ThrowOn;
    // Only members that ask Nothing() about their own name heed this set; they then answer
    // nullptr.
    QSet<QString> NothingOn;
    QHash<QString, int> BlockOn; // member -> milliseconds
    // Lower-case file names that Attachments.Add refuses.
    QSet<QString> Refused;
    // Every Commander command, in order, whatever its answer.
    QStringList Commands;
    // Every filter passed to any Find, in order, whether or not it matched anything.
    QList<TGWFilter> Filters;
    // Set and reported by the simulator's own accessors; no simulated object in this file consults
    // Installed or Running.
    bool Installed = true;
    bool Running = true;
    bool LoginFails = false;
    // Whether Send also leaves a copy of the draft in the owning account's trash.
    bool SendLeavesTrashEntry = true;
    int Logins = 0;
    // One counter serves message ids, entry ids and attachment keys. It only grows, so an
    // attachment key is never handed out twice within one state.
    quint64 Counter = 0;

    // Called after the lock is taken and before a member does any work, so a member that throws
    // here leaves the state unchanged.
    void Check(const QString &member) const
    {
        const auto found = ThrowOn.constFind(member);
        if (found != ThrowOn.constEnd())
            throw TGroupWiseException(found->toStdString());
    }
    bool Nothing(const char *member) const { return NothingOn.contains(QLatin1String(member)); }
    // Outside the lock, so that the other sessions go on: a call that hangs and heeds no stop.
    void BlockIfAsked(const char *member)
    {
        int ms = 0;
        {
            // The lock is held only while the time is read; the sleep below runs after the lock is
            // released.
            QMutexLocker<QRecursiveMutex> locker(&Lock);
            ms = BlockOn.value(QLatin1String(member));
        }
        // A member that is not in BlockOn reads 0 and returns at once.
        if (ms <= 0)
            return;
        std::fprintf(stderr, "GroupWise simulator: %s blocks for %d ms\n", member, ms);
        QThread::msleep(ulong(ms));
    }
    // Account keys are stored lower-case, so this lookup lower-cases too and callers may pass any
    // case. The pointer is valid only until Accounts changes.
    TAccount *Account(const QString &email)
    {
        const auto found = Accounts.find(email.toLower());
        return found == Accounts.end() ? nullptr : &*found;
    }
    TAccount &AccountOrThrow(const QString &email)
    {
        TAccount *found = Account(email);
        if (!found)
            throw TGroupWiseException("The account does not exist");
        return *found;
    }
    // Folder names compare case-insensitively; of two names that differ only in case, the first in
    // list order wins.
    TFolder *Folder(const QString &email, const QString &folderName)
    {
        TAccount *owner = Account(email);
        if (!owner)
            return nullptr;
        for (TFolder &folder : owner->Folders)
            if (folder.Name.compare(folderName, Qt::CaseInsensitive) == 0)
                return &folder;
        return nullptr;
    }
    TBook *Book(const QString &email, const QString &bookName)
    {
        TAccount *owner = Account(email);
        if (!owner)
            return nullptr;
        for (TBook &book : owner->Books)
            if (book.Name.compare(bookName, Qt::CaseInsensitive) == 0)
                return &book;
        return nullptr;
    }
    TBook &BookOrThrow(const QString &email, const QString &bookName)
    {
        TBook *found = Book(email, bookName);
        if (!found)
            throw TGroupWiseException("The address book no longer exists");
        return *found;
    }
    bool Locate(const QString &messageId, QString &accountKey, int &folderIndex) const
    {
        for (auto it = Accounts.constBegin(); it != Accounts.constEnd(); ++it)
            for (int i = 0; i < it->Folders.size(); ++i)
                if (it->Folders[i].MessageIds.contains(messageId)) {
                    accountKey = it.key();
                    folderIndex = i;
                    return true;
                }
        return false;
    }
    // Messages holds only messages that are in a folder. Once a message is moved to the trash,
    // every lookup through its TSimMessage throws here.
    TGWSimMessage &MessageOrThrow(const QString &messageId)
    {
        const auto found = Messages.find(messageId);
        if (found == Messages.end())
            throw TGroupWiseException("The item no longer exists");
        return *found;
    }
    QString NewId(const QString &prefix)
    {
        // The counter is incremented and then padded to six digits. For example, prefix "M" with
        // Counter at 41 gives "M000042.QVSIM.PO1"; numbers wider than six digits are not cut.
        return QStringLiteral("%1%2.QVSIM.PO1").arg(prefix).arg(++Counter, 6, 10, QLatin1Char('0'));
    }
    // New keys on every Store, so attachments copied from another message (as Forward does) get
    // keys of their own.
    void KeyAttachments(QList<TGWSimAttachment> &attachments)
    {
        for (TGWSimAttachment &attachment : attachments)
            attachment.Key = ++Counter;
    }
    // Fills in what the message lacks: an id, a creation time and, for a message that is not
    // incoming, the owner as sender. It then keys the attachments, lists the id in the folder and
    // stores the data. The returned id is what callers build a TSimMessage from.
    QString Store(const QString &accountKey, TFolder &folder, TGWSimMessage message)
    {
        if (message.Id.isEmpty())
            message.Id = NewId(QStringLiteral("M"));
        if (!message.Created.isValid())
            message.Created = QDateTime::currentDateTime();
        // An incoming message given no sender keeps an empty one.
        if (message.Sender.EmailAddress.isEmpty() && message.BoxType != gwbIncoming)
            message.Sender = AccountOrThrow(accountKey).Owner;
        KeyAttachments(message.Attachments);
        folder.MessageIds.append(message.Id);
        Messages.insert(message.Id, message);
        return message.Id;
    }
    // Moves a message from its folder into its account's trash.
    void MoveToTrash(const QString &messageId)
    {
        QString accountKey;
        int folderIndex = -1;
        if (!Locate(messageId, accountKey, folderIndex))
            throw TGroupWiseException("The item no longer exists");
        // Locate has just found this key, so operator[] does not create an account here.
        TAccount &owner = Accounts[accountKey];
        owner.Folders[folderIndex].MessageIds.removeAll(messageId);
        // take() removes the message from Messages, so any TSimMessage for this id throws from now
        // on.
        PutInTrash(owner, Messages.take(messageId));
    }
    // Replaces a copy with the same id instead of appending a second one. For example, Send leaves
    // the draft's copy here; a later Delete of the sent item then overwrites that copy.
    static void PutInTrash(TAccount &owner, const TGWSimMessage &message)
    {
        for (TGWSimMessage &entry : owner.Trash)
            if (entry.Id == message.Id) {
                entry = message;
                return;
            }
        owner.Trash.append(message);
    }
    // A case-insensitive substring test, not a pattern: "inv" matches "Invoice 7". An empty value
    // matches every text.
    static bool Matches(const QString &text, const QString &value) { return text.contains(value, Qt::CaseInsensitive); }
};

namespace {

using TLocker = QMutexLocker<QRecursiveMutex>;
using TStatePtr = std::shared_ptr<TGWSimState>;

// Collections count from 1, as the object API does; the result is the list position.
int position(int index, qsizetype count)
{
    // Turns the 1-based index into a list position: with 3 items, index 1 gives 0 and index 3
    // gives 2, while 0 or 4 throws.
    if (index < 1 || index > count)
        throw TGroupWiseException("Index out of range");
    return index - 1;
}

// Every object: the shared store, entered under its lock with the member's fault check.
class TSimObject
{
public:
    explicit TSimObject(TStatePtr state) : m_state(std::move(state)) {}

protected:
    // Takes the locker only as a parameter, so it can be called only where a TLocker exists. It
    // runs the member's ThrowOn check and returns the shared state.
    TGWSimState &enter(TLocker &locker, const char *member) const
    {
        Q_UNUSED(locker);
        m_state->Check(QLatin1String(member));
        return *m_state;
    }
// Opens every simulated member in a fixed order. First comes the optional sleep without the lock,
// then the lock for the rest of the member's scope, then the ThrowOn check. It also declares s,
// the state, for the body.
#define QV_GW_ENTER(member)                                                                                            \
    m_state->BlockIfAsked(member);                                                                                     \
    TLocker locker(&m_state->Lock);                                                                                    \
    TGWSimState &s = enter(locker, member);                                                                            \
    Q_UNUSED(s)

    // Shared with every object of the same simulator, so an object sees changes made through any
    // other.
    TStatePtr m_state;
};

// Identified by message id and key rather than position, so it still finds its attachment after
// other attachments are removed.
class TSimAttachment : public TSimObject, public IGWAttachment
{
public:
    TSimAttachment(TStatePtr state, QString messageId, quint64 key)
        : TSimObject(std::move(state)), m_messageId(std::move(messageId)), m_key(key)
    {
    }
    QString Filename() override
    {
        QV_GW_ENTER("Attachment.Filename");
        return find(s).FileName;
    }
    int ObjType() override
    {
        QV_GW_ENTER("Attachment.ObjType");
        return find(s).ObjType;
    }
    void Save(const QString &path) override
    {
        QV_GW_ENTER("Attachment.Save");
        QFile file(path);
        const QByteArray bytes = find(s).Bytes;
        // A failure to open the file, or a short write, becomes a TGroupWiseException that names
        // the path.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw TGroupWiseException(("Cannot write " + path).toStdString());
    }
    void Delete() override
    {
        QV_GW_ENTER("Attachment.Delete");
        // Removes the attachment by key; a second Delete finds nothing and throws.
        QList<TGWSimAttachment> &list = s.MessageOrThrow(m_messageId).Attachments;
        for (int i = 0; i < list.size(); ++i)
            if (list[i].Key == m_key) {
                list.removeAt(i);
                return;
            }
        throw TGroupWiseException("The attachment no longer exists");
    }

private:
    // Throws when the message has left its folders or when this attachment has been deleted.
    TGWSimAttachment &find(TGWSimState &s) const
    {
        for (TGWSimAttachment &attachment : s.MessageOrThrow(m_messageId).Attachments)
            if (attachment.Key == m_key)
                return attachment;
        throw TGroupWiseException("The attachment no longer exists");
    }
    const QString m_messageId;
    const quint64 m_key;
};

class TSimAttachments : public TSimObject, public IGWAttachments
{
public:
    TSimAttachments(TStatePtr state, QString messageId)
        : TSimObject(std::move(state)), m_messageId(std::move(messageId))
    {
    }
    int Count() override
    {
        QV_GW_ENTER("Attachments.Count");
        return int(s.MessageOrThrow(m_messageId).Attachments.size());
    }
    IGWAttachmentPtr Item(int index) override
    {
        QV_GW_ENTER("Attachments.Item");
        const QList<TGWSimAttachment> &list = s.MessageOrThrow(m_messageId).Attachments;
        // position throws before the list is indexed. The object takes the key found at that
        // position now, so it keeps naming the same attachment later.
        return std::make_shared<TSimAttachment>(m_state, m_messageId, list[position(index, list.size())].Key);
    }
    IGWAttachmentPtr Add(const QString &path) override
    {
        QV_GW_ENTER("Attachments.Add");
        TGWSimMessage &message = s.MessageOrThrow(m_messageId);
        const QString name = QFileInfo(path).fileName();
        // Refusal goes by lower-cased file name and is checked before the file is read. A refused
        // or unreadable file gives nullptr, not an exception.
        if (s.Refused.contains(name.toLower()))
            return nullptr;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        // The bytes are read now, so later changes to the file on disk are not seen. The key comes
        // from the shared counter.
        TGWSimAttachment attachment{name, file.readAll(), kGWAttachmentFile, ++s.Counter};
        message.Attachments.append(attachment);
        return std::make_shared<TSimAttachment>(m_state, m_messageId, attachment.Key);
    }

private:
    const QString m_messageId;
};

class TSimRecipients : public TSimObject, public IGWRecipients
{
public:
    TSimRecipients(TStatePtr state, QString messageId) : TSimObject(std::move(state)), m_messageId(std::move(messageId))
    {
    }
    int Count() override
    {
        QV_GW_ENTER("Recipients.Count");
        return int(s.MessageOrThrow(m_messageId).Recipients.size());
    }
    QString Item(int index) override
    {
        QV_GW_ENTER("Recipients.Item");
        const QStringList &list = s.MessageOrThrow(m_messageId).Recipients;
        return list[position(index, list.size())];
    }
    void Add(const QString &address) override
    {
        QV_GW_ENTER("Recipients.Add");
        // Any text is appended as given; addresses are neither checked nor merged, and duplicates
        // stay.
        s.MessageOrThrow(m_messageId).Recipients.append(address);
    }

private:
    const QString m_messageId;
};

// Holds only the id and looks the message up again in each member, so it sees every change and
// throws once the message is no longer in a folder.
class TSimMessage : public TSimObject, public IGWMessage
{
public:
    TSimMessage(TStatePtr state, QString id) : TSimObject(std::move(state)), m_id(std::move(id)) {}

    QString MessageID() override
    {
        QV_GW_ENTER("Message.MessageID");
        // Answers from the stored id without a lookup, so it still works for a message already
        // moved to the trash.
        return m_id;
    }
    // get and set pair a member name, used by the error switches, with the field they read or
    // write.
    QString Subject() override { return get("Message.Subject", &TGWSimMessage::Subject); }
    void SetSubject(const QString &value) override { set("Message.Subject", &TGWSimMessage::Subject, value); }
    QString BodyText() override { return get("Message.BodyText", &TGWSimMessage::BodyText); }
    void SetBodyText(const QString &value) override { set("Message.BodyText", &TGWSimMessage::BodyText, value); }
    QString FromText() override { return get("Message.FromText", &TGWSimMessage::FromText); }
    void SetFromText(const QString &value) override { set("Message.FromText", &TGWSimMessage::FromText, value); }
    QString ClassName() override { return get("Message.ClassName", &TGWSimMessage::ClassName); }
    void SetViewName(const QString &value) override { set("Message.ViewName", &TGWSimMessage::ViewName, value); }
    TGWAddress Sender() override
    {
        QV_GW_ENTER("Message.Sender");
        return s.MessageOrThrow(m_id).Sender;
    }
    QDateTime CreationDate() override
    {
        QV_GW_ENTER("Message.CreationDate");
        return s.MessageOrThrow(m_id).Created;
    }
    int BoxType() override
    {
        QV_GW_ENTER("Message.BoxType");
        return s.MessageOrThrow(m_id).BoxType;
    }
    void SetRead(bool value) override
    {
        // The error switches name this member "Message.Read".
        QV_GW_ENTER("Message.Read");
        s.MessageOrThrow(m_id).Read = value;
    }
    std::shared_ptr<IGWRecipients> Recipients() override
    {
        QV_GW_ENTER("Message.Recipients");
        // Looked up only so that a missing message throws before a collection object is made.
        s.MessageOrThrow(m_id);
        return std::make_shared<TSimRecipients>(m_state, m_id);
    }
    std::shared_ptr<IGWAttachments> Attachments() override
    {
        QV_GW_ENTER("Message.Attachments");
        s.MessageOrThrow(m_id);
        return std::make_shared<TSimAttachments>(m_state, m_id);
    }
    void Send() override
    {
        QV_GW_ENTER("Message.Send");
        TGWSimMessage &message = s.MessageOrThrow(m_id);
        // Only a draft may be sent. Send turns the message into gwbOutgoing, so a second Send of
        // the same object throws.
        if (message.BoxType != gwbDraft)
            throw TGroupWiseException("Only a draft can be sent");
        // The spool receives copies of the fields as they are now; later edits to the message do
        // not change the record.
        s.Spool.append(TGWSentRecord{message.ClassName, message.Recipients, message.Subject, message.BodyText,
                                     message.FromText, message.Attachments});
        // The draft goes to the trash under its id; the message stays as the sent item.
        QString accountKey;
        int folderIndex = -1;
        // The trash copy is taken before BoxType changes below, so it still shows the message as a
        // draft.
        if (s.SendLeavesTrashEntry && s.Locate(m_id, accountKey, folderIndex))
            TGWSimState::PutInTrash(s.Accounts[accountKey], message);
        // The message keeps its id and its place in the folder, and becomes the sent item.
        message.BoxType = gwbOutgoing;
    }
    IGWMessagePtr Forward() override
    {
        QV_GW_ENTER("Message.Forward");
        const TGWSimMessage &original = s.MessageOrThrow(m_id);
        QString accountKey;
        int folderIndex = -1;
        // A message that is not in a folder has already thrown above. Here Locate supplies the
        // account whose mailbox receives the forward.
        if (!s.Locate(m_id, accountKey, folderIndex))
            throw TGroupWiseException("The item no longer exists");
        TGWSimMessage forward;
        // The forward does not take over the original's class, sender or recipients.
        forward.ClassName = QStringLiteral("GW.MESSAGE.MAIL");
        forward.Subject = QStringLiteral("Fwd: ") + original.Subject;
        forward.BodyText = original.BodyText;
        forward.BoxType = gwbDraft;
        // Attachments are copied, and Store gives them new keys, so deleting one from the forward
        // leaves the original's attachments intact.
        forward.Attachments = original.Attachments;
        // Folder 0, the mailbox, receives every forward, whichever folder the original sits in.
        const QString id = s.Store(accountKey, s.Accounts[accountKey].Folders[0], forward);
        return std::make_shared<TSimMessage>(m_state, id);
    }
    void Delete() override
    {
        QV_GW_ENTER("Message.Delete");
        // A second Delete throws, because Locate no longer finds the id in any folder.
        s.MoveToTrash(m_id);
    }

private:
    // The member pointer lets one helper serve every plain text field of the message.
    QString get(const char *member, QString TGWSimMessage::*field)
    {
        QV_GW_ENTER(member);
        return s.MessageOrThrow(m_id).*field;
    }
    void set(const char *member, QString TGWSimMessage::*field, const QString &value)
    {
        QV_GW_ENTER(member);
        s.MessageOrThrow(m_id).*field = value;
    }
    const QString m_id;
};

// A message collection: one folder's messages, all of an account's own folders, or a find result.
class TSimMessages : public TSimObject, public IGWMessages
{
public:
    // A folderIndex of 0 or more means one folder. With -1 and no ids, the collection covers all
    // of the account's own folders. A set ids list is a fixed Find result.
    TSimMessages(TStatePtr state, QString account, int folderIndex, std::optional<QStringList> ids = std::nullopt)
        : TSimObject(std::move(state)), m_account(std::move(account)), m_folderIndex(folderIndex), m_ids(std::move(ids))
    {
    }
    int Count() override
    {
        QV_GW_ENTER("Messages.Count");
        return int(ids(s).size());
    }
    IGWMessagePtr Item(int index) override
    {
        QV_GW_ENTER("Messages.Item");
        // The id list is fetched on each call, so a folder collection sees messages added or
        // removed since it was made.
        const QStringList list = ids(s);
        return std::make_shared<TSimMessage>(m_state, list[position(index, list.size())]);
    }
    IGWMessagePtr ItemById(const QString &messageId) override
    {
        // Shares Item's member name, so the switches for "Messages.Item" also affect ItemById.
        QV_GW_ENTER("Messages.Item");
        // Only ids in this collection count; an id that lives elsewhere gives nullptr.
        return ids(s).contains(messageId) ? std::make_shared<TSimMessage>(m_state, messageId) : nullptr;
    }
    IGWMessagePtr Add(const QString &messageClass) override
    {
        QV_GW_ENTER("Messages.Add");
        if (s.Nothing("Messages.Add"))
            return nullptr;
        // A collection that is not one folder, such as AllMessages or a Find result, has nowhere
        // to put a draft.
        if (m_folderIndex < 0)
            return nullptr;
        TGWSimState::TFolder &folder = s.AccountOrThrow(m_account).Folders[m_folderIndex];
        TGWSimMessage message;
        message.ClassName = messageClass;
        message.BoxType = gwbDraft;
        return std::make_shared<TSimMessage>(m_state, s.Store(m_account, folder, message));
    }
    IGWMessagesPtr Find(const TGWFilter &filter) override
    {
        QV_GW_ENTER("Messages.Find");
        // Recorded before matching, so a filter that finds nothing still appears in Filters.
        s.Filters.append(filter);
        QStringList found;
        for (const QString &id : ids(s)) {
            const TGWSimMessage &message = s.Messages[id];
            bool match = false;
            switch (filter.Kind) {
            case TGWFilter::BoxTypeWithFileAttachment:
                // Both conditions must hold: the box type that Outgoing selects, and at least one
                // attachment of the file type. For example, an incoming message with one file
                // attachment matches when Outgoing is false.
                match = message.BoxType == (filter.Outgoing ? gwbOutgoing : gwbIncoming) &&
                        std::any_of(message.Attachments.begin(), message.Attachments.end(),
                                    [](const TGWSimAttachment &a) { return a.ObjType == kGWAttachmentFile; });
                break;
            case TGWFilter::NameMatches:
                // For messages, "Name" is matched against the subject, as a substring.
                match = TGWSimState::Matches(message.Subject, filter.Value);
                break;
            // Field filters never match messages.
            case TGWFilter::FieldMatches:
                break;
            }
            if (match)
                found << id;
        }
        // The result is tied to no folder, so Add on it answers nullptr. Its ids stay fixed even
        // as folders change.
        return std::make_shared<TSimMessages>(m_state, m_account, -1, found);
    }

private:
    QStringList ids(TGWSimState &s) const
    {
        if (m_ids)
            return *m_ids;
        TGWSimState::TAccount &account = s.AccountOrThrow(m_account);
        if (m_folderIndex >= 0)
            return account.Folders[m_folderIndex].MessageIds;
        QStringList all;
        // Folders shared to this user are left out. The other folders (mailbox, work folder and
        // added ones) are joined in folder order.
        for (const TGWSimState::TFolder &folder : account.Folders)
            if (folder.Shared != kGWSharedToMe)
                all << folder.MessageIds;
        return all;
    }
    const QString m_account;
    const int m_folderIndex;
    const std::optional<QStringList> m_ids;
};

class TSimFolder : public TSimObject, public IGWFolder
{
public:
    // The index into the account's folder list is fixed when the object is created.
    TSimFolder(TStatePtr state, QString account, int index)
        : TSimObject(std::move(state)), m_account(std::move(account)), m_index(index)
    {
    }
    QString Name() override
    {
        QV_GW_ENTER("Folder.Name");
        return s.AccountOrThrow(m_account).Folders[m_index].Name;
    }
    int Shared() override
    {
        QV_GW_ENTER("Folder.Shared");
        return s.AccountOrThrow(m_account).Folders[m_index].Shared;
    }
    IGWMessagesPtr Messages() override
    {
        QV_GW_ENTER("Folder.Messages");
        // The collection keeps the folder index rather than the ids, so it sees messages added
        // later.
        return std::make_shared<TSimMessages>(m_state, m_account, m_index);
    }

private:
    const QString m_account;
    const int m_index;
};

class TSimFolders : public TSimObject, public IGWFolders
{
public:
    TSimFolders(TStatePtr state, QString account) : TSimObject(std::move(state)), m_account(std::move(account)) {}
    int Count() override
    {
        QV_GW_ENTER("Folders.Count");
        return int(s.AccountOrThrow(m_account).Folders.size());
    }
    IGWFolderPtr Item(int index) override
    {
        QV_GW_ENTER("Folders.Item");
        // position turns the 1-based index into the stored list position.
        return std::make_shared<TSimFolder>(m_state, m_account,
                                            position(index, s.AccountOrThrow(m_account).Folders.size()));
    }

private:
    const QString m_account;
};

class TSimTrashEntry : public TSimObject, public IGWTrashEntry
{
public:
    TSimTrashEntry(TStatePtr state, QString account, QString id)
        : TSimObject(std::move(state)), m_account(std::move(account)), m_id(std::move(id))
    {
    }
    QString MessageID() override
    {
        QV_GW_ENTER("TrashEntry.MessageID");
        return m_id;
    }
    // Purges only from this account's trash. The message has already left Messages, so nothing
    // else in the state changes.
    void Delete() override
    {
        QV_GW_ENTER("TrashEntry.Delete");
        QList<TGWSimMessage> &trash = s.AccountOrThrow(m_account).Trash;
        for (int i = 0; i < trash.size(); ++i)
            if (trash[i].Id == m_id) {
                trash.removeAt(i);
                return;
            }
        throw TGroupWiseException("The trash entry no longer exists");
    }

private:
    const QString m_account;
    const QString m_id;
};

// One class serves both the trash and its entry collection, since each needs only the account key.
class TSimTrashEntries : public TSimObject, public IGWTrashEntries, public IGWTrash
{
public:
    TSimTrashEntries(TStatePtr state, QString account) : TSimObject(std::move(state)), m_account(std::move(account)) {}
    std::shared_ptr<IGWTrashEntries> TrashEntries() override
    {
        QV_GW_ENTER("Trash.TrashEntries");
        return std::make_shared<TSimTrashEntries>(m_state, m_account);
    }
    int Count() override
    {
        QV_GW_ENTER("TrashEntries.Count");
        return int(s.AccountOrThrow(m_account).Trash.size());
    }
    std::shared_ptr<IGWTrashEntry> ItemEx(const QString &messageId) override
    {
        QV_GW_ENTER("TrashEntries.ItemEx");
        // Only ids currently in the trash give an entry; after a purge, the same id gives nullptr.
        for (const TGWSimMessage &entry : s.AccountOrThrow(m_account).Trash)
            if (entry.Id == messageId)
                return std::make_shared<TSimTrashEntry>(m_state, m_account, messageId);
        return nullptr;
    }

private:
    const QString m_account;
};

class TSimField : public TSimObject, public IGWField
{
public:
    // Holds its own copy of the field, so it keeps answering the old value and never throws even
    // after its entry changes or goes away.
    TSimField(TStatePtr state, TGWSimField field) : TSimObject(std::move(state)), m_field(std::move(field)) {}
    qint32 FieldID() override
    {
        QV_GW_ENTER("Field.FieldID");
        return m_field.Id;
    }
    QString Name() override
    {
        QV_GW_ENTER("Field.Name");
        return m_field.Name;
    }
    QString Value() override
    {
        QV_GW_ENTER("Field.Value");
        return m_field.Value;
    }

private:
    const TGWSimField m_field;
};

// The fields of an entry, or the field definitions of a book.
class TSimFields : public TSimObject, public IGWFields, public IGWFieldDefinitions
{
public:
    // The list is copied at creation, so Count and Item do not follow later UpdateEntry calls.
    TSimFields(TStatePtr state, QList<TGWSimField> fields) : TSimObject(std::move(state)), m_fields(std::move(fields))
    {
    }
    int Count() override
    {
        QV_GW_ENTER("Fields.Count");
        return int(m_fields.size());
    }
    IGWFieldPtr Item(int index) override
    {
        QV_GW_ENTER("Fields.Item");
        // Only Item heeds the nothing switch. ItemByName shares the name "Fields.Item" for ThrowOn
        // and BlockOn, but never answers nullptr because of it.
        if (s.Nothing("Fields.Item"))
            return nullptr;
        return std::make_shared<TSimField>(m_state, m_fields[position(index, m_fields.size())]);
    }
    // The type argument is not used. Names compare case-insensitively, and the first match wins.
    IGWFieldPtr ItemByName(const QString &name, int) override
    {
        QV_GW_ENTER("Fields.Item");
        for (const TGWSimField &field : m_fields)
            if (field.Name.compare(name, Qt::CaseInsensitive) == 0)
                return std::make_shared<TSimField>(m_state, field);
        return nullptr;
    }

private:
    const QList<TGWSimField> m_fields;
};

class TSimEntries;

// Found again by account, book name and id on each call, so it sees UpdateEntry changes and throws
// once the book or the entry is gone.
class TSimEntry : public TSimObject, public IGWAddressBookEntry
{
public:
    TSimEntry(TStatePtr state, QString account, QString book, QString id)
        : TSimObject(std::move(state)), m_account(std::move(account)), m_book(std::move(book)), m_id(std::move(id))
    {
    }
    int ObjType() override
    {
        QV_GW_ENTER("Entry.ObjType");
        return find(s).ObjType;
    }
    QString DisplayName() override
    {
        QV_GW_ENTER("Entry.DisplayName");
        return find(s).DisplayName;
    }
    QString EmailAddress() override
    {
        QV_GW_ENTER("Entry.EmailAddress");
        return find(s).EmailAddress;
    }
    QString EmailType() override
    {
        QV_GW_ENTER("Entry.EmailType");
        return find(s).EmailType;
    }
    QString RevisionNumber() override
    {
        QV_GW_ENTER("Entry.RevisionNumber");
        return find(s).Revision;
    }
    std::shared_ptr<IGWFields> Fields() override
    {
        QV_GW_ENTER("Entry.Fields");
        // The entry's fields are copied into the collection as they are now.
        return std::make_shared<TSimFields>(m_state, find(s).Fields);
    }
    std::shared_ptr<IGWAddressBookEntries> Members() override;

private:
    TGWSimEntry &find(TGWSimState &s) const
    {
        TGWSimState::TBook *book = s.Book(m_account, m_book);
        if (book)
            for (TGWSimEntry &entry : book->Entries)
                if (entry.Id == m_id)
                    return entry;
        throw TGroupWiseException("The entry no longer exists");
    }
    const QString m_account;
    const QString m_book;
    const QString m_id;
};

class TSimEntries : public TSimObject, public IGWAddressBookEntries
{
public:
    // Without ids the collection covers the whole book and follows its changes. With ids it is a
    // fixed list, from Find or a group's members.
    TSimEntries(TStatePtr state, QString account, QString book, std::optional<QStringList> ids = std::nullopt)
        : TSimObject(std::move(state)), m_account(std::move(account)), m_book(std::move(book)), m_ids(std::move(ids))
    {
    }
    int Count() override
    {
        QV_GW_ENTER("Entries.Count");
        return int(ids(s).size());
    }
    IGWAddressBookEntryPtr Item(int index) override
    {
        QV_GW_ENTER("Entries.Item");
        const QStringList list = ids(s);
        return std::make_shared<TSimEntry>(m_state, m_account, m_book, list[position(index, list.size())]);
    }
    std::shared_ptr<IGWAddressBookEntries> Find(const TGWFilter &filter) override
    {
        QV_GW_ENTER("Entries.Find");
        s.Filters.append(filter);
        TGWSimState::TBook *book = s.Book(m_account, m_book);
        // Only entries of this collection are candidates, so Find on a group's Members searches
        // only those members.
        const QStringList candidates = ids(s);
        QStringList found;
        // Walking the book's own list makes the result follow book order, not the order of the
        // candidate list.
        for (const TGWSimEntry &entry : book->Entries) {
            if (!candidates.contains(entry.Id))
                continue;
            bool match = false;
            // Name filters match the display name as a substring. Field filters need a field of
            // that name, compared case-insensitively, whose value contains the filter value.
            // Box-type filters never match entries.
            if (filter.Kind == TGWFilter::NameMatches)
                match = TGWSimState::Matches(entry.DisplayName, filter.Value);
            else if (filter.Kind == TGWFilter::FieldMatches)
                match = std::any_of(entry.Fields.begin(), entry.Fields.end(), [&](const TGWSimField &field) {
                    return field.Name.compare(filter.FieldName, Qt::CaseInsensitive) == 0 &&
                           TGWSimState::Matches(field.Value, filter.Value);
                });
            if (match)
                found << entry.Id;
        }
        // Unlike Find on messages, an empty result here is nullptr rather than an empty
        // collection.
        if (found.isEmpty())
            return nullptr;
        return std::make_shared<TSimEntries>(m_state, m_account, m_book, found);
    }

private:
    QStringList ids(TGWSimState &s) const
    {
        if (m_ids)
            return *m_ids;
        QStringList all;
        // Built afresh on each call, so entries added to the book later are included.
        for (const TGWSimEntry &entry : s.BookOrThrow(m_account, m_book).Entries)
            all << entry.Id;
        return all;
    }
    const QString m_account;
    const QString m_book;
    const std::optional<QStringList> m_ids;
};

std::shared_ptr<IGWAddressBookEntries> TSimEntry::Members()
{
    QV_GW_ENTER("Entry.Members");
    const TGWSimEntry &entry = find(s);
    // Only a group has members; any other entry gives nullptr.
    if (entry.ObjType != gwoGroup)
        return nullptr;
    // The group's MemberIds become the collection's fixed id list, in the order they are stored.
    return std::make_shared<TSimEntries>(m_state, m_account, m_book, entry.MemberIds);
}

class TSimBook : public TSimObject, public IGWAddressBook
{
public:
    // The book is named rather than indexed, so the object still finds it after other books are
    // added.
    TSimBook(TStatePtr state, QString account, QString book)
        : TSimObject(std::move(state)), m_account(std::move(account)), m_book(std::move(book))
    {
    }
    QString Name() override
    {
        QV_GW_ENTER("AddressBook.Name");
        return find(s).Name;
    }
    int ObjType() override
    {
        QV_GW_ENTER("AddressBook.ObjType");
        return find(s).ObjType;
    }
    IGWAddressBookEntriesPtr AddressBookEntries() override
    {
        QV_GW_ENTER("AddressBook.AddressBookEntries");
        find(s);
        return std::make_shared<TSimEntries>(m_state, m_account, m_book);
    }
    std::shared_ptr<IGWFieldDefinitions> FieldDefinitions() override
    {
        QV_GW_ENTER("AddressBook.FieldDefinitions");
        // The switch is checked before the book is looked up, so it gives nullptr even for a book
        // that is gone.
        if (s.Nothing("AddressBook.FieldDefinitions"))
            return nullptr;
        return std::make_shared<TSimFields>(m_state, find(s).Definitions);
    }

private:
    TGWSimState::TBook &find(TGWSimState &s) const { return s.BookOrThrow(m_account, m_book); }
    const QString m_account;
    const QString m_book;
};

class TSimBooks : public TSimObject, public IGWAddressBooks
{
public:
    TSimBooks(TStatePtr state, QString account) : TSimObject(std::move(state)), m_account(std::move(account)) {}
    int Count() override
    {
        QV_GW_ENTER("AddressBooks.Count");
        return int(s.AccountOrThrow(m_account).Books.size());
    }
    IGWAddressBookPtr Item(int index) override
    {
        QV_GW_ENTER("AddressBooks.Item");
        if (s.Nothing("AddressBooks.Item"))
            return nullptr;
        const QList<TGWSimState::TBook> &books = s.AccountOrThrow(m_account).Books;
        // The object keeps the book's name, which it looks up on every later call.
        return std::make_shared<TSimBook>(m_state, m_account, books[position(index, books.size())].Name);
    }

private:
    const QString m_account;
};

class TSimAccount : public TSimObject, public IGWAccount
{
public:
    // m_account is the lower-case key into Accounts.
    TSimAccount(TStatePtr state, QString account) : TSimObject(std::move(state)), m_account(std::move(account)) {}
    std::shared_ptr<IGWAddressBooks> AddressBooks() override
    {
        QV_GW_ENTER("Account.AddressBooks");
        if (s.Nothing("Account.AddressBooks"))
            return nullptr;
        return std::make_shared<TSimBooks>(m_state, m_account);
    }
    IGWFolderPtr Mailbox() override
    {
        QV_GW_ENTER("Account.Mailbox");
        if (s.Nothing("Account.Mailbox"))
            return nullptr;
        // Index 0 is the mailbox that AddAccount creates.
        return std::make_shared<TSimFolder>(m_state, m_account, 0);
    }
    IGWFolderPtr WorkFolder() override
    {
        QV_GW_ENTER("Account.WorkFolder");
        if (s.Nothing("Account.WorkFolder"))
            return nullptr;
        // Index 1 is the work folder that AddAccount creates.
        return std::make_shared<TSimFolder>(m_state, m_account, 1);
    }
    std::shared_ptr<IGWFolders> AllFolders() override
    {
        QV_GW_ENTER("Account.AllFolders");
        return std::make_shared<TSimFolders>(m_state, m_account);
    }
    IGWMessagesPtr AllMessages() override
    {
        QV_GW_ENTER("Account.AllMessages");
        // With -1, the collection spans all of the account's own folders.
        return std::make_shared<TSimMessages>(m_state, m_account, -1);
    }
    TGWAddress Owner() override
    {
        QV_GW_ENTER("Account.Owner");
        return s.AccountOrThrow(m_account).Owner;
    }
    IGWMessagePtr GetMessage(const QString &messageId) override
    {
        QV_GW_ENTER("Account.GetMessage");
        QString accountKey;
        int folderIndex = -1;
        // Throws rather than answering nullptr for an id that is unknown, that belongs to another
        // account, or that sits in a folder shared to this one.
        if (!s.Locate(messageId, accountKey, folderIndex) || accountKey != m_account ||
            s.Accounts[accountKey].Folders[folderIndex].Shared == kGWSharedToMe)
            throw TGroupWiseException("The item does not exist in this account");
        return std::make_shared<TSimMessage>(m_state, messageId);
    }
    IGWAccountPtr Proxy(const QString &emailAddress) override
    {
        QV_GW_ENTER("Account.Proxy");
        // The address must be both granted to this account and an existing account. The new
        // account object uses its lower-case key.
        if (!s.AccountOrThrow(m_account).ProxyFor.contains(emailAddress, Qt::CaseInsensitive) ||
            !s.Account(emailAddress))
            return nullptr;
        return std::make_shared<TSimAccount>(m_state, emailAddress.toLower());
    }
    std::shared_ptr<IGWTrash> Trash() override
    {
        QV_GW_ENTER("Account.Trash");
        if (s.Nothing("Account.Trash"))
            return nullptr;
        return std::make_shared<TSimTrashEntries>(m_state, m_account);
    }

private:
    const QString m_account;
};

class TSimSession : public TSimObject, public IGWSession
{
public:
    using TSimObject::TSimObject;
    IGWAccountPtr Login() override
    {
        QV_GW_ENTER("Session.Login");
        // Every attempt is counted, failed ones included, before the outcome is decided.
        ++s.Logins;
        // The user address may be in any case; Account lower-cases it for the lookup.
        if (s.LoginFails || !s.Account(s.User))
            return nullptr;
        return std::make_shared<TSimAccount>(m_state, s.User.toLower());
    }
};

class TSimCommander : public TSimObject, public IGWCommander
{
public:
    using TSimObject::TSimObject;
    bool Execute(const QString &command, QString &result) override
    {
        QV_GW_ENTER("Commander.Execute");
        s.Commands << command;
        result.clear();
        if (command == QLatin1String("EnvUserID(1)"))
            result = s.User.section(QLatin1Char('@'), 0, 0);
        return true;
    }
};

#undef QV_GW_ENTER

TGWSimAttachment attachmentFromJson(const QJsonObject &json)
{
    TGWSimAttachment attachment;
    attachment.FileName = json.value("name").toString();
    attachment.ObjType = json.value("objType").toInt(kGWAttachmentFile);
    // "base64" wins over "text" when both are present; objType defaults to a file attachment.
    attachment.Bytes = json.contains("base64") ? QByteArray::fromBase64(json.value("base64").toString().toLatin1())
                                               : json.value("text").toString().toUtf8();
    return attachment;
}

TGWSimMessage messageFromJson(const QJsonObject &json)
{
    TGWSimMessage message;
    message.Id = json.value("id").toString();
    // A missing "class" keeps TGWSimMessage's default class name.
    message.ClassName = json.value("class").toString(message.ClassName);
    message.Subject = json.value("subject").toString();
    message.BodyText = json.value("body").toString();
    message.FromText = json.value("fromText").toString();
    const QJsonObject sender = json.value("sender").toObject();
    message.Sender = TGWAddress{sender.value("name").toString(), sender.value("email").toString()};
    // A missing or unreadable date gives an invalid QDateTime, which Store replaces with the
    // current time.
    message.Created = QDateTime::fromString(json.value("created").toString(), Qt::ISODate);
    // A missing "boxType" means incoming, and Store then adds no sender by default.
    message.BoxType = json.value("boxType").toInt(gwbIncoming);
    for (const QJsonValue &recipient : json.value("recipients").toArray())
        message.Recipients << recipient.toString();
    for (const QJsonValue &attachment : json.value("attachments").toArray())
        message.Attachments << attachmentFromJson(attachment.toObject());
    return message;
}

QList<TGWSimField> fieldsFromJson(const QJsonArray &array)
{
    QList<TGWSimField> fields;
    for (const QJsonValue &value : array) {
        const QJsonObject field = value.toObject();
        // JSON numbers are doubles, so the id is read as one and cut to qint32.
        fields << TGWSimField{qint32(field.value("id").toDouble()), field.value("name").toString(),
                              field.value("value").toString()};
    }
    return fields;
}

TGWSimEntry entryFromJson(const QJsonObject &json)
{
    TGWSimEntry entry;
    entry.Id = json.value("id").toString();
    entry.ObjType = json.value("objType").toInt(gwoUser);
    entry.DisplayName = json.value("displayName").toString();
    entry.EmailAddress = json.value("email").toString();
    entry.EmailType = json.value("emailType").toString(entry.EmailType);
    // Read through QVariant so that both a number and a string give text (3 gives "3"); an empty
    // or missing revision becomes "1".
    entry.Revision = json.value("revision").toVariant().toString();
    if (entry.Revision.isEmpty())
        entry.Revision = QStringLiteral("1");
    entry.Fields = fieldsFromJson(json.value("fields").toArray());
    for (const QJsonValue &member : json.value("members").toArray())
        entry.MemberIds << member.toString();
    return entry;
}

} // namespace

TGroupWiseSimulator::TGroupWiseSimulator() : m_state(std::make_shared<TGWSimState>()) {}

std::shared_ptr<TGroupWiseSimulator> TGroupWiseSimulator::Create()
{
    return std::shared_ptr<TGroupWiseSimulator>(new TGroupWiseSimulator);
}

void TGroupWiseSimulator::AddAccount(const QString &displayName, const QString &email)
{
    TLocker locker(&m_state->Lock);
    TGWSimState::TAccount account;
    account.Owner = TGWAddress{displayName, email};
    // Every account starts with the mailbox at index 0 and the work folder at index 1. Adding an
    // address again replaces the earlier account, folders included.
    account.Folders = {TGWSimState::TFolder{kMailbox, 0, {}}, TGWSimState::TFolder{kWorkFolder, 0, {}}};
    m_state->Accounts.insert(email.toLower(), account);
    // The first account added becomes the user unless a user has already been set.
    if (m_state->User.isEmpty())
        m_state->User = email;
}

void TGroupWiseSimulator::SetUser(const QString &email)
{
    TLocker locker(&m_state->Lock);
    m_state->User = email;
}

QString TGroupWiseSimulator::User() const
{
    TLocker locker(&m_state->Lock);
    return m_state->User;
}

void TGroupWiseSimulator::AddFolder(const QString &account, const QString &folderName, int shared)
{
    TLocker locker(&m_state->Lock);
    // Throws TGroupWiseException for an unknown account.
    m_state->AccountOrThrow(account).Folders.append(TGWSimState::TFolder{folderName, shared, {}});
}

QString TGroupWiseSimulator::AddMessage(const QString &account, const QString &folderName, TGWSimMessage message)
{
    TLocker locker(&m_state->Lock);
    TGWSimState::TFolder *folder = m_state->Folder(account, folderName);
    if (!folder)
        throw TGroupWiseException(("No folder " + folderName).toStdString());
    // The lower-case key is passed on to match Accounts; Store may still throw if the account
    // lookup fails.
    return m_state->Store(account.toLower(), *folder, std::move(message));
}

void TGroupWiseSimulator::AddAddressBook(const QString &account, const QString &bookName, int objType,
                                         const QList<TGWSimField> &fieldDefinitions)
{
    TLocker locker(&m_state->Lock);
    m_state->AccountOrThrow(account).Books.append(TGWSimState::TBook{bookName, objType, fieldDefinitions, {}});
}

QString TGroupWiseSimulator::AddEntry(const QString &account, const QString &bookName, TGWSimEntry entry)
{
    TLocker locker(&m_state->Lock);
    TGWSimState::TBook *book = m_state->Book(account, bookName);
    if (!book)
        throw TGroupWiseException(("No address book " + bookName).toStdString());
    // An entry without an id gets "E" plus the counter, for example "E000007.QVSIM.PO1".
    if (entry.Id.isEmpty())
        entry.Id = m_state->NewId(QStringLiteral("E"));
    book->Entries.append(entry);
    return entry.Id;
}

// Replaces the whole stored entry with that id. Throws when the book or the id is missing.
void TGroupWiseSimulator::UpdateEntry(const QString &account, const QString &bookName, const TGWSimEntry &entry)
{
    TLocker locker(&m_state->Lock);
    TGWSimState::TBook *book = m_state->Book(account, bookName);
    if (book)
        for (TGWSimEntry &stored : book->Entries)
            if (stored.Id == entry.Id) {
                stored = entry;
                return;
            }
    throw TGroupWiseException(("No entry " + entry.Id).toStdString());
}

void TGroupWiseSimulator::GrantProxy(const QString &account, const QString &proxiedEmail)
{
    TLocker locker(&m_state->Lock);
    // Nothing checks here that the proxied account exists; Proxy checks that when it is asked.
    m_state->AccountOrThrow(account).ProxyFor << proxiedEmail;
}

// {"user": email, "accounts": [{"name", "email", "proxyFor": [email],
//   "folders": [{"name", "shared", "messages": [message]}] (Mailbox and Work In Progress exist already),
//   "addressBooks": [{"name", "objType", "fields": [{"id", "name"}],
//                     "entries": [{"id", "objType", "displayName", "email", "emailType", "revision",
//                                  "fields": [{"id", "name", "value"}], "members": [entry id]}]}]}]}
// message: {"id", "class", "subject", "body", "fromText", "sender": {"name", "email"}, "created",
//           "boxType", "recipients": [text], "attachments": [{"name", "text" or "base64", "objType"}]}
// "blockOn": {member: milliseconds} (see BlockOn)
bool TGroupWiseSimulator::LoadFixture(const QJsonObject &fixture, QString &reason)
{
    // The Add calls below throw TGroupWiseException for a missing account, folder or book, and the
    // catch turns that into false with the message as reason. Whatever was loaded before the
    // failure stays in the state.
    try {
        const QJsonArray accounts = fixture.value("accounts").toArray();
        for (const QJsonValue &value : accounts) {
            const QJsonObject account = value.toObject();
            const QString email = account.value("email").toString();
            // An account without an address stops the load at once; the accounts loaded before it
            // remain.
            if (email.isEmpty()) {
                reason = QStringLiteral("an account has no e-mail address");
                return false;
            }
            AddAccount(account.value("name").toString(), email);
            for (const QJsonValue &proxied : account.value("proxyFor").toArray())
                GrantProxy(email, proxied.toString());
            for (const QJsonValue &folderValue : account.value("folders").toArray()) {
                const QJsonObject folder = folderValue.toObject();
                const QString name = folder.value("name").toString();
                {
                    // The lookup and the add happen under one lock. The mailbox and work folder
                    // already exist, so listing them in the fixture only adds their messages.
                    TLocker locker(&m_state->Lock);
                    if (!m_state->Folder(email, name))
                        AddFolder(email, name, folder.value("shared").toInt());
                }
                for (const QJsonValue &message : folder.value("messages").toArray())
                    AddMessage(email, name, messageFromJson(message.toObject()));
            }
            for (const QJsonValue &bookValue : account.value("addressBooks").toArray()) {
                const QJsonObject book = bookValue.toObject();
                const QString name = book.value("name").toString();
                // objType defaults to 1 when the fixture does not give it.
                AddAddressBook(email, name, book.value("objType").toInt(1),
                               fieldsFromJson(book.value("fields").toArray()));
                for (const QJsonValue &entry : book.value("entries").toArray())
                    AddEntry(email, name, entryFromJson(entry.toObject()));
            }
        }
        // Applied after all accounts are loaded, so it overrides the user that the first
        // AddAccount chose.
        if (fixture.contains("user"))
            SetUser(fixture.value("user").toString());
        const QJsonObject blocks = fixture.value("blockOn").toObject();
        for (auto it = blocks.begin(); it != blocks.end(); ++it)
            BlockOn(it.key(), it.value().toInt());
        return true;
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
        return false;
    }
}

bool TGroupWiseSimulator::LoadFixtureFile(const QString &path, QString &reason)
{
    QFile file(path);
    // An unreadable file fails with the file's error text as reason.
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Anything that is not a JSON object fails, with the parser's error text as reason.
    if (!document.isObject()) {
        reason = parseError.errorString();
        return false;
    }
    return LoadFixture(document.object(), reason);
}

void TGroupWiseSimulator::SetInstalled(bool installed)
{
    TLocker locker(&m_state->Lock);
    m_state->Installed = installed;
}

bool TGroupWiseSimulator::Installed() const
{
    TLocker locker(&m_state->Lock);
    return m_state->Installed;
}

void TGroupWiseSimulator::SetRunning(bool running)
{
    TLocker locker(&m_state->Lock);
    m_state->Running = running;
}

bool TGroupWiseSimulator::Running() const
{
    TLocker locker(&m_state->Lock);
    return m_state->Running;
}

void TGroupWiseSimulator::ThrowOn(const QString &member, const QString &message)
{
    TLocker locker(&m_state->Lock);
    // An empty message removes the error for that member; otherwise the member throws it on every
    // call from now on.
    if (message.isEmpty())
        m_state->ThrowOn.remove(member);
    else
        m_state->ThrowOn.insert(member, message);
}

void TGroupWiseSimulator::BlockOn(const QString &member, int ms)
{
    TLocker locker(&m_state->Lock);
    // A zero or negative time removes the block.
    if (ms <= 0)
        m_state->BlockOn.remove(member);
    else
        m_state->BlockOn.insert(member, ms);
}

void TGroupWiseSimulator::AnswerNothingOn(const QString &member, bool nothing)
{
    TLocker locker(&m_state->Lock);
    if (nothing)
        m_state->NothingOn.insert(member);
    else
        m_state->NothingOn.remove(member);
}

void TGroupWiseSimulator::SetLoginFails(bool fails)
{
    TLocker locker(&m_state->Lock);
    m_state->LoginFails = fails;
}

void TGroupWiseSimulator::RefuseAttachment(const QString &fileName)
{
    TLocker locker(&m_state->Lock);
    // Stored lower-case, which matches the lower-cased name that Attachments.Add checks.
    m_state->Refused.insert(fileName.toLower());
}

void TGroupWiseSimulator::SetSendLeavesTrashEntry(bool leaves)
{
    TLocker locker(&m_state->Lock);
    m_state->SendLeavesTrashEntry = leaves;
}

QList<TGWSentRecord> TGroupWiseSimulator::Spool() const
{
    TLocker locker(&m_state->Lock);
    // Returns a copy, so a test can keep it while the simulation goes on.
    return m_state->Spool;
}

QList<TGWSimMessage> TGroupWiseSimulator::Messages(const QString &account, const QString &folderName) const
{
    TLocker locker(&m_state->Lock);
    QList<TGWSimMessage> messages;
    if (const TGWSimState::TFolder *folder = m_state->Folder(account, folderName))
        for (const QString &id : folder->MessageIds)
            messages << m_state->Messages.value(id);
    return messages;
}

QStringList TGroupWiseSimulator::TrashIds(const QString &account) const
{
    TLocker locker(&m_state->Lock);
    QStringList ids;
    // Only the ids are returned, in trash order; an unknown account gives an empty list.
    if (const TGWSimState::TAccount *owner = m_state->Account(account))
        for (const TGWSimMessage &entry : owner->Trash)
            ids << entry.Id;
    return ids;
}

QList<TGWSimEntry> TGroupWiseSimulator::Entries(const QString &account, const QString &bookName) const
{
    TLocker locker(&m_state->Lock);
    const TGWSimState::TBook *book = m_state->Book(account, bookName);
    return book ? book->Entries : QList<TGWSimEntry>();
}

int TGroupWiseSimulator::Logins() const
{
    TLocker locker(&m_state->Lock);
    return m_state->Logins;
}

QStringList TGroupWiseSimulator::CommanderCommands() const
{
    TLocker locker(&m_state->Lock);
    return m_state->Commands;
}

QList<TGWFilter> TGroupWiseSimulator::Filters() const
{
    TLocker locker(&m_state->Lock);
    return m_state->Filters;
}

std::shared_ptr<IGWSession> TGroupWiseSimulator::NewSession()
{
    TLocker locker(&m_state->Lock);
    // Creating a session is the one step checked here: ThrowOn "Session.Create" makes it throw.
    // Login has its own check.
    m_state->Check(QStringLiteral("Session.Create"));
    return std::make_shared<TSimSession>(m_state);
}

// Needs no lock because it only shares the state pointer; Commander errors come from Execute.
std::shared_ptr<IGWCommander> TGroupWiseSimulator::NewCommander() { return std::make_shared<TSimCommander>(m_state); }
