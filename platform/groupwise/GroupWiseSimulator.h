#pragma once

#include "platform/groupwise/GroupWiseObjects.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <memory>

struct TGWSimAttachment
{
    QString FileName;
    QByteArray Bytes;
    int ObjType = kGWAttachmentFile;
    quint64 Key = 0; // set by the simulator
};

struct TGWSimMessage
{
    QString Id; // given by the simulator when empty
    QString ClassName = QStringLiteral("GW.MESSAGE.MAIL");
    QString Subject;
    QString BodyText;
    QString FromText;
    TGWAddress Sender;
    QDateTime Created;
    int BoxType = gwbIncoming;
    bool Read = false;
    QString ViewName;
    QStringList Recipients;
    QList<TGWSimAttachment> Attachments;
};

struct TGWSimField
{
    qint32 Id = 0;
    QString Name;
    QString Value;
};

struct TGWSimEntry
{
    QString Id; // given by the simulator when empty
    int ObjType = gwoUser;
    QString DisplayName;
    QString EmailAddress;
    QString EmailType = QStringLiteral("NGW");
    QString Revision = QStringLiteral("1");
    QList<TGWSimField> Fields;
    QStringList MemberIds; // entries of the same book
};

// What the outgoing spool keeps of one sent message.
struct TGWSentRecord
{
    QString ClassName;
    QStringList Recipients;
    QString Subject;
    QString BodyText;
    QString FromText;
    QList<TGWSimAttachment> Attachments;
};

struct TGWSimState;

// A GroupWise post office in memory behind the object API: accounts with a mailbox, a work folder,
// further folders (also folders shared to the user), a trash, address books and proxy rights; an
// outgoing spool; and faults to inject. Every session and object made from one simulator works on
// the same store under one lock, so the GUI's session and a loader's own session see each other's
// changes. Setters and readers are for tests and fixtures.
class TGroupWiseSimulator
{
public:
    static std::shared_ptr<TGroupWiseSimulator> Create();

    // --- seeding ---
    // Adds an account with an empty mailbox, work folder and trash; the first becomes the user.
    void AddAccount(const QString &displayName, const QString &email);
    // The account a new session logs in to.
    void SetUser(const QString &email);
    QString User() const;
    void AddFolder(const QString &account, const QString &folderName, int shared);
    // Folder names "Mailbox" and "Work In Progress" are the two every account has. Answers the id.
    QString AddMessage(const QString &account, const QString &folderName, TGWSimMessage message);
    void AddAddressBook(const QString &account, const QString &bookName, int objType,
                        const QList<TGWSimField> &fieldDefinitions);
    QString AddEntry(const QString &account, const QString &bookName, TGWSimEntry entry);
    // Replaces an entry (found by id) as GroupWise would after an edit; the revision is the caller's.
    void UpdateEntry(const QString &account, const QString &bookName, const TGWSimEntry &entry);
    void GrantProxy(const QString &account, const QString &proxiedEmail);
    // Seeds from a JSON document (see LoadFixtureFile); false with a reason on a malformed one.
    bool LoadFixture(const QJsonObject &fixture, QString &reason);
    bool LoadFixtureFile(const QString &path, QString &reason);

    // --- installation and faults ---
    void SetInstalled(bool installed);
    bool Installed() const;
    void SetRunning(bool running);
    bool Running() const;
    // The named member ("Message.Send", "Attachments.Add", ...) throws with that text; an empty
    // text clears it.
    void ThrowOn(const QString &member, const QString &message = QStringLiteral("simulated failure"));
    // The named member answers nothing (a null object): "Messages.Add", "Account.Mailbox",
    // "Account.WorkFolder", "Account.AddressBooks", "Account.Trash", "AddressBook.FieldDefinitions",
    // "AddressBooks.Item", "Fields.Item".
    void AnswerNothingOn(const QString &member, bool nothing = true);
    void SetLoginFails(bool fails);
    // The named member ("AddressBook.AddressBookEntries", ...) hangs that long before it answers,
    // whatever stop its caller asks for; 0 clears it.
    void BlockOn(const QString &member, int ms);
    // Attachments.Add answers nothing for files of this name (ignoring case).
    void RefuseAttachment(const QString &fileName);
    // Send leaves no trash entry behind (as when the user's trash is purged at once).
    void SetSendLeavesTrashEntry(bool leaves);

    // --- observation ---
    QList<TGWSentRecord> Spool() const;
    QList<TGWSimMessage> Messages(const QString &account, const QString &folderName) const;
    QStringList TrashIds(const QString &account) const;
    QList<TGWSimEntry> Entries(const QString &account, const QString &bookName) const;
    int Logins() const;
    // Commands given to GroupWise Commander; "EnvUserID(1)" answers the user's id (the address
    // before the "@").
    QStringList CommanderCommands() const;
    QList<TGWFilter> Filters() const;

    std::shared_ptr<IGWSession> NewSession();
    std::shared_ptr<IGWCommander> NewCommander();

    static inline const QString kMailbox = QStringLiteral("Mailbox");
    static inline const QString kWorkFolder = QStringLiteral("Work In Progress");

private:
    TGroupWiseSimulator();

    // The store, shared with every object made from it.
    std::shared_ptr<TGWSimState> m_state;
};
