/*
 * Fake versions of the compose window's host, mail transport, recipient dialogs and contacts
 * storage, so compose code can run in tests without a controller, mail system or windows. Each
 * fake answers from public fields the test sets beforehand and records what it is handed in lists
 * and counters the test reads afterwards. Where a std::function hook is set, it takes over from
 * the fixed answer. FakeTransport's sendMail hook and FakeComposeHost's transportUsers counter are
 * the parts meant for use from a send's thread.
 */
#pragma once

#include "client/compose/ComposeHost.h"
#include "client/gui/compose/RecipientDialogs.h"
#include "transports/core/AbstractTransportLayer.h"

#include <QFile>
#include <QList>
#include <QMap>
#include <QPointer>

#include <atomic>
#include <functional>

namespace qvtest {

// The controller's side of a compose window: template lists, the new-action lock and balloons.
class FakeComposeHost : public IComposeHost
{
public:
    FakeComposeHost()
    {
        // Fixed names and ids the tests rely on: DefaultEnclosuresID returns -4, which is "No
        // enclosure", and defaultTemplate starts at 0, which is "Letter *".
        templates.Add("Default", -5);
        templates.Add("No cover sheet", -4);
        templates.Add("Letter *", 0);
        templates.Add("Offer", 3);
        enclosures.Add("No enclosure", -4);
        enclosures.Add("Terms", 7);
    }

    // Only counts the call and reports success; the lists stay as the constructor or the test left
    // them, whatever the flag.
    bool LoadTemplates(bool) override
    {
        ++loads;
        return true;
    }
    const TTemplateList &TemplatesList() const override { return templates; }
    const TTemplateList &EnclosuresList() const override { return enclosures; }
    int DefaultTemplatesID() const override { return defaultTemplate; }
    int DefaultEnclosuresID() const override { return -4; }
    // lockHolders is acquisitions minus releases, so it returns to 0 when the lock is released
    // evenly; lockAcquired only grows, so a test can tell the lock was taken at all.
    void AcquireNewActionLock() override
    {
        ++lockHolders;
        ++lockAcquired;
    }
    void ReleaseNewActionLock() override { --lockHolders; }
    void AcquireTransportUse() override { ++transportUsers; }
    void ReleaseTransportUse() override { --transportUsers; }
    void ShowBalloon(const QString &title, const QString &text, bool error) override
    {
        // Each balloon is kept as three strings, e.g. {"Sent", "Fax sent", "info"}, with "error"
        // in third place when error is true.
        balloons << QStringList{title, text, error ? "error" : "info"};
    }
    int OtherFaxFormCount(const QWidget *) const override { return otherForms; }
    void FaxFormClosed(QWidget *form) override { closed << form; }
    void ShowConfigForm() override {}
    bool ClientShuttingDown() const override { return shuttingDown; }
    QString WorkFolder() const override { return workFolder; }
    bool TiffSupport() const override { return tiffSupport; }
    QStringList LoadExtensions() override
    {
        ++extensionLoads;
        return extensions;
    }
    QStringList ExtensionsList() const override { return extensions; }
    bool PrintDocument(const QString &file, bool showMessages) override
    {
        // The file is recorded even without a hook; the result is false unless printDocument is
        // set and returns true.
        printed << file;
        return printDocument && printDocument(file, showMessages);
    }
    // Without a renderDocument hook this yields an empty string.
    QString RenderDocument(const QString &file) override { return renderDocument ? renderDocument(file) : QString(); }
    QString TemplatesFolder() const override { return templatesFolder; }
    void ShowSentFaxInViewer(const QVariant &mail, const QString &accountId) override
    {
        if (showSentFax)
            showSentFax(mail, accountId);
    }
    QString OutgoingFaxFolder() const override { return outgoingFolder; }

    TTemplateList templates, enclosures;
    bool tiffSupport = false;
    QStringList extensions;
    int extensionLoads = 0;
    QStringList printed;
    std::function<bool(const QString &, bool)> printDocument;
    std::function<QString(const QString &)> renderDocument;
    std::function<void(const QVariant &, const QString &)> showSentFax;
    QString templatesFolder;
    QString outgoingFolder;
    int defaultTemplate = 0;
    int loads = 0;
    int lockHolders = 0;
    std::atomic<int> transportUsers = 0; // read on a send's thread
    int lockAcquired = 0;
    QList<QStringList> balloons;
    int otherForms = 0;
    QList<QWidget *> closed;
    bool shuttingDown = false;
    QString workFolder;
};

// A mail system that records what it is handed.
class FakeTransport : public TAbstractTransportLayer
{
public:
    explicit FakeTransport(TTypeOfConnection connectionType = SMTPConnection) : type(connectionType) {}
    // StopBackgroundWork runs here, while the members that SendMail reads from a send's thread
    // still exist.
    ~FakeTransport() override { StopBackgroundWork(); }

    bool GetLocalFieldNamesFromProvider(const QString &, TAddressBookFieldNames &, TErrorObject &) override
    {
        return false;
    }
    void DestroyConnect() override {}
    TTypeOfConnection GetConnectionType() override { return type; }
    // Order of choice: the sendMail hook if set, else a failure with failSendId and "mailbox full"
    // if failSend, else the mail is appended to sent and given the id "sent-id".
    bool SendMail(QString &messageId, const TMailObject &mail, TErrorObject &error) override
    {
        if (sendMail)
            return sendMail(messageId, mail, error);
        if (failSend) {
            error.SetErrorId(failSendId);
            error.SetErrorMessage("mailbox full");
            return false;
        }
        sent << mail;
        messageId = "sent-id";
        return true;
    }
    // Like SendMail without a hook: failStore gives "store refused", otherwise the mail goes to
    // stored with the id "stored-id".
    bool SaveMailInWorkFolder(QString &messageId, const TMailObject &mail, TErrorObject &error) override
    {
        if (failStore) {
            error.SetErrorMessage("store refused");
            return false;
        }
        stored << mail;
        messageId = "stored-id";
        return true;
    }
    bool GetOwnerInfo(TOwnerInfo &owner, TErrorObject &, bool) override
    {
        owner.EmailAddress = "owner@example.test";
        return true;
    }
    // Each call hands out a newly allocated, empty list; the fake keeps no pointer to it.
    bool GetAddressBookList(QStringList *&list, TErrorObject &) override
    {
        list = new QStringList;
        return true;
    }
    bool GetAddressBookEntries(const QString &, TAddressBookEntries *&, QThread *&, TErrorObject &,
                               TLoadingAddressBookProgressEvent, TGetAddressBookEntriesType) override
    {
        return false;
    }
    bool FindFaxnumber(const QString &email, QString &number, TErrorObject &error) override
    {
        // Only this one address resolves, to "030 777"; any other gives "not found".
        if (email == "known@example.test") {
            number = "030 777";
            return true;
        }
        error.SetErrorMessage("not found");
        return false;
    }

    bool SaveAttachmentFromMail(const QString &messageId, const QString &attachmentName, const QString &target,
                                TErrorObject &error) override
    {
        // The key joins id and name, e.g. "m1" and "offer.pdf" give "m1/offer.pdf"; QFile::copy
        // also fails when target already exists, which is reported the same way.
        const QString source = messageAttachments.value(messageId + "/" + attachmentName);
        if (source.isEmpty() || !QFile::copy(source, target)) {
            error.SetErrorMessage("attachment not found");
            return false;
        }
        return true;
    }

    bool GetMailById(const QString &messageId, const QString &, QVariant &mail, TErrorObject &error,
                     bool &blockBrowseFaxes) override
    {
        blockBrowseFaxes = false;
        if (!mailbox.contains(messageId)) {
            error.SetErrorMessage("message not found");
            return false;
        }
        // The id itself stands for the mail, so ConvertMailToMailObject can look it up again in
        // mailbox.
        mail = messageId;
        return true;
    }
    bool ConvertMailToMailObject(const QVariant &mail, const QString &, TMailObject &mailObject,
                                 TErrorObject &) override
    {
        // An id not in mailbox yields a default TMailObject, and the call still succeeds.
        mailObject = mailbox.value(mail.toString());
        return true;
    }

    TTypeOfConnection type;
    // The messages GetMailById finds, by id.
    QMap<QString, TMailObject> mailbox;
    // "<message id>/<attachment name>" -> the file the mailbox holds
    QMap<QString, QString> messageAttachments;
    bool failSend = false;
    qint32 failSendId = 42; // the error id of a failed send
    bool failStore = false;
    // In place of the above, on the send's thread.
    std::function<bool(QString &messageId, const TMailObject &mail, TErrorObject &error)> sendMail;
    QList<TMailObject> sent;
    QList<TMailObject> stored;
};

// Answers the recipient windows at once.
class FakeRecipientDialogs : public IRecipientDialogs
{
public:
    QString ChooseFaxNumberFromSeveral(QWidget *, const QString &name, const QString &fax, const QString &office,
                                       const QString &home) override
    {
        // Arguments are kept in the order name, fax, office, home; the answer is chosenNumber,
        // empty unless the test sets it.
        chooseCalls << QStringList{name, fax, office, home};
        return chosenNumber;
    }
    bool EditRecipients(QWidget *, const QPoint &, int, bool, int row, TRecipientsList &recipients,
                        const TRowsChanged &) override
    {
        // The row is recorded before editTable may change the list; the result is tableOk, false
        // unless the test sets it.
        tableRows << row;
        if (editTable)
            editTable(recipients);
        return tableOk;
    }
    bool PickRecipients(QWidget *, TAbstractTransportLayer *, TRecipientsList &recipients) override
    {
        // Replaces whatever the caller passed with picked, and always succeeds.
        recipients = picked;
        return true;
    }

    QString chosenNumber;
    QList<QStringList> chooseCalls;
    QList<int> tableRows;
    bool tableOk = false;
    std::function<void(TRecipientsList &)> editTable;
    TRecipientsList picked;
};

// A contacts storage whose completion finds what the test puts in.
class FakeContactsStorage : public IContactsStorage
{
public:
    void SetConnectionType(TTypeOfConnection) override {}
    void SetAddressBooksList(const QStringList &) override {}
    void StartLoadAddressBooksEntries(bool, qint64) override {}
    void StopThreads() override {}
    bool TerminatedGetAddressBooksEntries() const override { return false; }
    bool GetLocalFieldNamesFromTable(const QString &, TAddressBookFieldNames &, TErrorObject &) override
    {
        return false;
    }
    bool GetAddressBookEntriesFromTable(const QString &, TAddressBookEntries *&, TErrorObject &) override
    {
        return false;
    }
    bool GetHintsByMask(const QString &mask, int kind, THintEntries &found) override
    {
        // Each query is logged as "kind:mask", e.g. kind 2 with "Mu" gives "2:Mu"; found is then
        // refilled with the hits whose Name starts with mask, ignoring case.
        masks << QStringLiteral("%1:%2").arg(kind).arg(mask);
        found.clear();
        for (const THintEntry &h : hits)
            if (h.Name.startsWith(mask, Qt::CaseInsensitive))
                found << h;
        // True only when at least one hit matched.
        return !found.isEmpty();
    }
    bool IsReady() const override { return true; }
    // The windows that follow the loading progress.
    int Subscribers() const { return receivers(SIGNAL(AddressBookLoading(QString, int))); }

    THintEntries hits;
    QStringList masks;
};

} // namespace qvtest
