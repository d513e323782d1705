/*
 * Reads a mail message out of an EWS reply element, and writes the SOAP requests that move it,
 * mark it, save it and send it. Each request goes through the connection's GetData, and
 * TEWSConnection::IsError judges the reply. LoadFromNode fills the fields, resolves addresses
 * routed as EX, and fetches the content of each listed attachment with its own GetAttachment.
 * Saving builds one CreateItem; when attachments exist, SaveTo then posts them with
 * CreateAttachment and takes the item id and change key from the replies, which Send's SendItem
 * depends on. Send has four outcomes, so a caller can tell a refused mail from one that may have
 * gone.
 */
#include "transports/ews/EWSMessage.h"

#include "transports/ews/EWSConnection.h"
#include "transports/ews/EWSHttpError.h"
#include "transports/ews/EWSXml.h"
#include "transports/ews/MessagesFolder.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A missing child gives empty text and so false; only "true", in any case and after trimming,
// gives true, so "1" reads as false.
bool ReadBoolean(const QDomElement &node, const QString &name)
{
    return EWSXml::ChildText(node, name).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QDateTime ReadDateTime(const QDomElement &node, const QString &name)
{
    // A missing or unreadable date stays invalid rather than becoming some arbitrary day.
    return QDateTime::fromString(EWSXml::ChildText(node, name).trimmed(), Qt::ISODate);
}

// What of a reply that says nothing is shown as its reason.
constexpr qsizetype kReasonChars = 200;

// The id element shared by MoveItem, UpdateItem and SendItem; Format copies both values into the
// attributes unchanged.
QByteArray ItemIdElement(const TItemID &id)
{
    return EWSXml::Format("<t:ItemId Id=\"%s\" ChangeKey=\"%s\" />", {id.ID.toUtf8(), id.ChangeKey.toUtf8()});
}

} // namespace

// A null node leaves an empty message to be filled by the setters; the qualified call always runs
// this class's LoadFromNode.
TEWSMessage::TEWSMessage(TEWSConnection *_EWSConnection, const QDomElement &node, TMessagesFolder *_messageFolder)
    : TBaseItem(_EWSConnection), fMessageFolder(_messageFolder)
{
    if (!node.isNull())
        TEWSMessage::LoadFromNode(node);
}

void TEWSMessage::LoadFromNode(const QDomElement &node)
{
    TBaseItem::LoadFromNode(node);
    // After the base class reads its part, an element with no t:ItemId child carries no message
    // fields, and every field below keeps its earlier value.
    if (node.firstChildElement(QStringLiteral("t:ItemId")).isNull())
        return;
    fSubject = EWSXml::ChildText(node, QStringLiteral("t:Subject"));
    fBody = EWSXml::ChildText(node, QStringLiteral("t:Body"));
    fMessageClass = EWSXml::ChildText(node, QStringLiteral("t:ItemClass"));
    fSentTime = ReadDateTime(node, QStringLiteral("t:DateTimeSent"));
    fCreateTIme = ReadDateTime(node, QStringLiteral("t:DateTimeCreated"));
    fHasAttachments = ReadBoolean(node, QStringLiteral("t:HasAttachments"));
    fIsReaded = ReadBoolean(node, QStringLiteral("t:IsRead"));
    ReadAddresses(node.firstChildElement(QStringLiteral("t:From")), fFrom);
    ReadAddresses(node.firstChildElement(QStringLiteral("t:Sender")), fSender);
    ReadAddresses(node.firstChildElement(QStringLiteral("t:ToRecipients")), fToRecipients);
    ReadAddresses(node.firstChildElement(QStringLiteral("t:CcRecipients")), fCcRecipients);
    ReadAddresses(node.firstChildElement(QStringLiteral("t:BccRecipients")), fBccRecipients);
    // Attachments are read only when the reply flags them, because each one costs a separate
    // request.
    if (fHasAttachments)
        ReadAttachments(node.firstChildElement(QStringLiteral("t:Attachments")));
}

// Each t:Mailbox child gives one address, in document order; a null list gives an empty list,
// because the list is cleared first and a null element has no children.
void TEWSMessage::ReadAddresses(const QDomElement &list, QList<TMailAddress> &addresses)
{
    addresses.clear();
    for (QDomElement box = list.firstChildElement(QStringLiteral("t:Mailbox")); !box.isNull();
         box = box.nextSiblingElement(QStringLiteral("t:Mailbox"))) {
        TMailAddress address{EWSXml::ChildText(box, QStringLiteral("t:Name")),
                             EWSXml::ChildText(box, QStringLiteral("t:EmailAddress")),
                             EWSXml::ChildText(box, QStringLiteral("t:RoutingType"))};
        // An EX address is passed to ResolveEmail; if it fails, the unresolved value is kept and
        // the error text is dropped.
        if (address.fRoutingType.compare(QLatin1String("EX"), Qt::CaseInsensitive) == 0) {
            QString resolved;
            QString error;
            if (ResolveEmail(address.fEmail, resolved, error))
                address.fEmail = resolved;
        }
        addresses.append(address);
    }
}

// Each child element is one attachment, so n listed attachments cost n GetAttachment round trips.
void TEWSMessage::ReadAttachments(const QDomElement &list)
{
    fAttachments.clear();
    for (QDomElement child = list.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        auto attachment = std::make_unique<TAttachment>();
        attachment->SetId(
            EWSXml::Attribute(child.firstChildElement(QStringLiteral("t:AttachmentId")), QStringLiteral("Id")));
        attachment->SetContentType(EWSXml::ChildText(child, QStringLiteral("t:ContentType")));
        attachment->SetName(EWSXml::ChildText(child, QStringLiteral("t:Name")));
        // Without a connection the attachment is discarded before push_back, so fAttachments ends
        // up empty.
        if (!fEWSConnection)
            continue;
        const QString reply = fEWSConnection->GetData(EWSXml::Envelope(EWSXml::Operation(
            "GetAttachment", {},
            EWSXml::Format("<AttachmentShape/><AttachmentIds><t:AttachmentId Id=\"%s\"/></AttachmentIds>",
                           {attachment->id().toUtf8()}))));
        QString error;
        const QDomDocument replyDocument = EWSXml::Parse(reply);
        // A failing reply also drops that attachment, so fAttachments can hold fewer entries than
        // the reply listed.
        if (TEWSConnection::IsError(replyDocument, reply, error))
            continue;
        const QDomElement file = EWSXml::FirstElement(replyDocument, QStringLiteral("t:FileAttachment"));
        // The content stays the base64 text of the reply, as Latin-1 bytes and not decoded, the
        // same form AddAttachment stores.
        attachment->SetContent(EWSXml::ChildText(file, QStringLiteral("t:Content")).toLatin1());
        fAttachments.push_back(std::move(attachment));
    }
}

bool TEWSMessage::MoveTo(const TBaseFolder &Folder, QString &errorMessage)
{
    if (!fEWSConnection) {
        errorMessage = NoConnectionText();
        return false;
    }
    const QByteArray request = EWSXml::Envelope(EWSXml::Operation(
                                   "MoveItem", {},
                                   EWSXml::Format("<ToFolderId>%s</ToFolderId><ItemIds>%s</ItemIds>",
                                                  {EWSXml::Format("<t:FolderId %s/>", {ItemIdAttributes(Folder.Id())}),
                                                   ItemIdElement(fID)}))) +
                               ' ';
    // The reply is checked as text without being parsed; IsError fills errorMessage.
    return !TEWSConnection::IsError(fEWSConnection->GetData(request), errorMessage);
}

// The server is asked to save only; fIsReaded changes only after the server accepts, so on error
// the local flag keeps its old value.
bool TEWSMessage::MarkReaded(bool isRead, QString &errorMessage)
{
    if (!fEWSConnection) {
        errorMessage = NoConnectionText();
        return false;
    }
    const QByteArray request = EWSXml::Envelope(EWSXml::Operation(
        "UpdateItem", R"(MessageDisposition="SaveOnly" ConflictResolution="AutoResolve")",
        EWSXml::Format("<ItemChanges><t:ItemChange>%s<t:Updates><t:SetItemField><t:FieldURI "
                       "FieldURI=\"message:IsRead\"/><t:Message><t:IsRead>%s</t:IsRead></t:Message></t:SetItemField>"
                       "</t:Updates></t:ItemChange></ItemChanges>",
                       {ItemIdElement(fID), isRead ? "true" : "false"})));
    if (TEWSConnection::IsError(fEWSConnection->GetData(request), errorMessage))
        return false;
    fIsReaded = isRead;
    return true;
}

// The whole file is read into memory and stored base64-encoded under its bare file name, without
// the directory.
bool TEWSMessage::AddAttachment(const QString &FileName)
{
    QFile file(FileName);
    if (!QFileInfo(FileName).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    auto attachment = std::make_unique<TAttachment>();
    attachment->SetName(QFileInfo(FileName).fileName());
    attachment->SetContent(file.readAll().toBase64());
    fAttachments.push_back(std::move(attachment));
    return true;
}

// Saves to the folder given at construction; a message built without a folder cannot use this and
// must call SaveTo.
bool TEWSMessage::Save(QString &errorMessage)
{
    if (!fMessageFolder) {
        errorMessage = QStringLiteral("Folder is not initialized!");
        return false;
    }
    return SaveTo(*fMessageFolder, errorMessage);
}

// Only the To recipients go into the request; subject and body are escaped before Format copies
// them. For a Message-ID "abc@host" the element holds "&lt;abc@host&gt;".
QByteArray TEWSMessage::CreateItemRequest(const QByteArray &disposition, const QByteArray &savedItemFolderId) const
{
    QByteArray recipients;
    for (const TMailAddress &address : std::as_const(fToRecipients))
        recipients += MailAddressToXml(address);
    // An empty Message-ID leaves the element out, so the server assigns its own.
    const QByteArray messageId =
        fInternetMessageId.isEmpty()
            ? QByteArray()
            : "<t:InternetMessageId>" + EWSXml::Escaped('<' + fInternetMessageId + '>') + "</t:InternetMessageId>";
    return EWSXml::Envelope(EWSXml::Operation(
        "CreateItem", EWSXml::Format("MessageDisposition=\"%s\"", {disposition}),
        EWSXml::Format("<SavedItemFolderId>%s</SavedItemFolderId><Items><t:Message><t:ItemClass>%s</t:ItemClass>"
                       "<t:Subject>%s</t:Subject><t:Body BodyType=\"Text\">%s</t:Body>"
                       "<t:ToRecipients>%s</t:ToRecipients>%s<t:IsRead>false</t:IsRead></t:Message></Items>",
                       {savedItemFolderId, fMessageClass.toUtf8(), EWSXml::Escaped(fSubject), EWSXml::Escaped(fBody),
                        recipients, messageId})));
}

bool TEWSMessage::SaveTo(const TBaseFolder &Folder, QString &errorMessage)
{
    if (!fEWSConnection) {
        errorMessage = NoConnectionText();
        return false;
    }
    const QString reply = fEWSConnection->GetData(
        CreateItemRequest("SaveOnly", EWSXml::Format("<t:FolderId %s/>", {ItemIdAttributes(Folder.Id())})));
    const QDomDocument replyDocument = EWSXml::Parse(reply);
    if (TEWSConnection::IsError(replyDocument, reply, errorMessage))
        return false;
    // Without attachments the new item's id is never read, so fID keeps its earlier value.
    if (fAttachments.empty())
        return true;

    const QDomElement itemId = EWSXml::FirstElement(replyDocument, QStringLiteral("t:ItemId"));
    if (itemId.isNull()) {
        errorMessage = QStringLiteral("IdItem not found");
        return false;
    }
    // fID must be the saved draft's id before CreateAttachment names it as the parent.
    fID = ReadItemId(itemId);
    QByteArray attachments;
    for (const std::unique_ptr<TAttachment> &attachment : fAttachments)
        attachments += attachment->ToString();
    // Sent again after a cut-off answer, the pages would be on the draft twice.
    const QString attached = fEWSConnection->GetData(
        EWSXml::Envelope(EWSXml::Operation(
            "CreateAttachment", {},
            EWSXml::Format(" <ParentItemId %s/><Attachments>%s</Attachments>", {ItemIdAttributes(fID), attachments}))),
        TEWSConnection::TDelivery::Once);
    const QDomDocument attachedDocument = EWSXml::Parse(attached);
    if (TEWSConnection::IsError(attachedDocument, attached, errorMessage))
        return false;
    // Adding attachments changes the item's change key; SendItem needs the new one.
    const QDomElement attachmentId = EWSXml::FirstElement(attachedDocument, QStringLiteral("t:AttachmentId"));
    // If the reply holds no AttachmentId, fID keeps the change key from CreateItem.
    if (!attachmentId.isNull())
        fID = {attachmentId.attribute(QStringLiteral("RootItemId")),
               attachmentId.attribute(QStringLiteral("RootItemChangeKey"))};
    return true;
}

TEWSMessage::TSendResult TEWSMessage::Send(QString &errorMessage, const std::function<bool()> &endGoing)
{
    if (!fEWSConnection) {
        errorMessage = NoConnectionText();
        return TSendResult::Refused;
    }
    QByteArray request;
    if (fAttachments.empty()) {
        // One CreateItem with SendOnly creates and sends the mail in a single request, with no
        // draft.
        request = CreateItemRequest("SendOnly", "<t:DistinguishedFolderId Id=\"drafts\"/>");
    } else {
        // The folder is opened on the same connection; it only has to last through SaveTo, which
        // reads nothing from it but its Id.
        TMessagesFolder drafts(fEWSConnection);
        if (!drafts.Open(rfdrafts, errorMessage) || !SaveTo(drafts, errorMessage))
            return TSendResult::Refused;
        request =
            EWSXml::Envelope(' ' + EWSXml::Operation("SendItem", R"(SaveItemToFolder="true")",
                                                     EWSXml::Format("<ItemIds>%s</ItemIds>", {ItemIdElement(fID)})),
                             EWSXml::TEnvelopeKind::NoDeclaration);
    }
    // endGoing is asked after any draft exists and before the request that sends, so holding back
    // at this point can still leave a draft to delete.
    if (endGoing && !endGoing()) {
        // The fax was not sent: the draft made for it does not stay behind in the user's Drafts.
        if (!fAttachments.empty()) {
            try {
                QString ignored;
                // Delete's own error text is thrown away; only an EEWSHttpError it throws is
                // caught.
                Delete(ignored);
            } catch (const EEWSHttpError &) {
                // The fax stays held back whether or not its draft could go.
            }
        }
        return TSendResult::HeldBack;
    }
    QString reply;
    try {
        // Delivered once, as with CreateAttachment, so a cut-off answer does not cause the request
        // to be sent a second time.
        reply = fEWSConnection->GetData(request, TEWSConnection::TDelivery::Once);
    } catch (const EEWSHttpError &failure) {
        // A failure from before the request could have arrived is rethrown, so Send itself can
        // throw EEWSHttpError.
        if (!failure.MayHaveArrived())
            throw;
        errorMessage = QString::fromStdString(failure.what());
        return TSendResult::InDoubt;
    }
    const QDomDocument replyDocument = EWSXml::Parse(reply);
    if (!TEWSConnection::IsError(replyDocument, reply, errorMessage))
        return TSendResult::Sent;
    // A response code means the server read the request and answered no: nothing went.
    if (TEWSConnection::HasResponseCode(replyDocument))
        return TSendResult::Refused;
    // A reply that says neither: the request went, and what became of it is unknown.
    errorMessage = reply.left(kReasonChars).simplified();
    return TSendResult::InDoubt;
}
