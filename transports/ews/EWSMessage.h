#pragma once

#include "transports/ews/Attachment.h"
#include "transports/ews/BaseItem.h"
#include "transports/ews/MailAddress.h"

#include <QDateTime>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

class TBaseFolder;
class TMessagesFolder;

// A mail message of a folder: read from replies, or built and then saved or sent.
class TEWSMessage : public TBaseItem
{
public:
    TEWSMessage(TEWSConnection *_EWSConnection, const QDomElement &node, TMessagesFolder *_messageFolder);

    void LoadFromNode(const QDomElement &node) override;

    QString Subject() const { return fSubject; }
    void SetSubject(const QString &value) { fSubject = value; }
    QString Body() const { return fBody; }
    void SetBody(const QString &value) { fBody = value; }
    QString MessageClass() const { return fMessageClass; }
    void SetMessageClass(const QString &value) { fMessageClass = value; }
    // The Message-ID the mail goes out with, without its angle brackets; empty: the server's.
    QString InternetMessageId() const { return fInternetMessageId; }
    void SetInternetMessageId(const QString &value) { fInternetMessageId = value; }
    QDateTime SentTime() const { return fSentTime; }
    QDateTime CreateTime() const { return fCreateTIme; }
    bool HasAttachments() const { return fHasAttachments; }
    const std::vector<std::unique_ptr<TAttachment>> &Attachments() const { return fAttachments; }
    const QList<TMailAddress> &From() const { return fFrom; }
    const QList<TMailAddress> &Sender() const { return fSender; }
    const QList<TMailAddress> &ToRecipients() const { return fToRecipients; }
    void AddRecipient(const TMailAddress &address) { fToRecipients.append(address); }
    const QList<TMailAddress> &CcRecipients() const { return fCcRecipients; }
    const QList<TMailAddress> &BccRecipients() const { return fBccRecipients; }
    bool Readed() const { return fIsReaded; }

    bool MoveTo(const TBaseFolder &Folder, QString &errorMessage);
    bool MarkReaded(QString &errorMessage) { return MarkReaded(true, errorMessage); }
    bool MarkReaded(bool isRead, QString &errorMessage);
    // False when the file does not exist or cannot be read.
    bool AddAttachment(const QString &FileName);
    bool Save(QString &errorMessage);
    bool SaveTo(const TBaseFolder &Folder, QString &errorMessage);
    enum class TSendResult {
        Sent,
        Refused,  // not sent: the server said no, or the request that sends never went
        HeldBack, // endGoing said no: the request that sends did not go
        InDoubt,  // the request that sends went and no answer to it was read
    };
    // Without attachments one CreateItem that sends; with attachments a draft is saved, the
    // files attached, and the draft sent and kept in Sent Items. endGoing is asked just before
    // the request that sends, the end of the mail. errorMessage says why it was not sent.
    TSendResult Send(QString &errorMessage, const std::function<bool()> &endGoing = {});

private:
    QByteArray CreateItemRequest(const QByteArray &disposition, const QByteArray &savedItemFolderId) const;
    void ReadAddresses(const QDomElement &list, QList<TMailAddress> &addresses);
    void ReadAttachments(const QDomElement &list);

    TMessagesFolder *fMessageFolder;
    QString fSubject;
    QString fSensitivity;
    QString fBody;
    QString fMessageClass;
    QString fInternetMessageId;
    QDateTime fSentTime;
    QDateTime fCreateTIme;
    quint32 fSize = 0;
    bool fHasAttachments = false;
    std::vector<std::unique_ptr<TAttachment>> fAttachments;
    bool fIsReaded = false;
    QList<TMailAddress> fSender;
    QList<TMailAddress> fFrom;
    QList<TMailAddress> fToRecipients;
    QList<TMailAddress> fCcRecipients;
    QList<TMailAddress> fBccRecipients;
};
