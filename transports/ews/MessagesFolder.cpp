/*
 * Reads and creates mail folders of an Exchange mailbox over EWS. Each operation builds a SOAP
 * request with EWSXml, sends it with GetData through the shared TEWSConnection, and checks the
 * reply with TEWSConnection::IsError before reading any element. Open and CreateSubFolder find a
 * folder by distinguished id or by display name, through FindByName, and load its id and name with
 * LoadFromNode. Later calls depend on that load: CreateSubFolder and GetItems address the folder
 * by fId. GetItems lists message ids page by page with FindItem, then fetches their content with
 * GetItem.
 */
#include "transports/ews/MessagesFolder.h"

#include "transports/ews/BaseItem.h"
#include "transports/ews/EWSConnection.h"
#include "transports/ews/EWSMessage.h"
#include "transports/ews/EWSXml.h"

namespace {

// The most messages FindItem is asked for per page; together with the MaxPages cap it bounds how
// many messages GetItems can list.
constexpr int kPageSize = 100;

// GetItem body for GetItems: ids only plus the listed message properties, the body as plain text
// and no MIME content; the single %s takes the concatenated t:ItemId elements of one page.
const QByteArray kMessageShape =
    "<ItemShape><t:BaseShape>IdOnly</t:BaseShape><t:IncludeMimeContent>false</t:IncludeMimeContent>"
    "<t:BodyType>Text</t:BodyType><t:AdditionalProperties><t:FieldURI FieldURI=\"item:Subject\" />"
    "<t:FieldURI FieldURI=\"item:Body\" /><t:FieldURI FieldURI=\"item:ItemClass\" />"
    "<t:FieldURI FieldURI=\"item:DateTimeSent\" /><t:FieldURI FieldURI=\"item:DateTimeCreated\" />"
    "<t:FieldURI FieldURI=\"item:HasAttachments\" /><t:FieldURI FieldURI=\"item:Attachments\" />"
    "<t:FieldURI FieldURI=\"message:IsRead\" /><t:FieldURI FieldURI=\"message:From\" />"
    "<t:FieldURI FieldURI=\"message:Sender\" /><t:FieldURI FieldURI=\"message:ToRecipients\" />"
    "<t:FieldURI FieldURI=\"message:CcRecipients\" /><t:FieldURI FieldURI=\"message:BccRecipients\" />"
    "</t:AdditionalProperties></ItemShape><ItemIds>%s</ItemIds>";

} // namespace

// A null node leaves the folder unloaded until Open fills it; otherwise the folder is filled from
// the node, as CreateSubFolder does with a FindFolder or CreateFolder reply.
TMessagesFolder::TMessagesFolder(TEWSConnection *_EWSConnection, const QDomElement &node) : TBaseFolder(_EWSConnection)
{
    if (!node.isNull())
        TMessagesFolder::LoadFromNode(node);
}

void TMessagesFolder::LoadFromNode(const QDomElement &node)
{
    // The base part is loaded first; the display name then goes to m_folderName, which FolderName
    // returns.
    TBaseFolder::LoadFromNode(node);
    m_folderName = EWSXml::ChildText(node, QStringLiteral("t:DisplayName"));
}

bool TMessagesFolder::Open(TRegularFolder FolderName, QString &errorMessage)
{
    if (!fEWSConnection) {
        errorMessage = TBaseItem::NoConnectionText();
        return false;
    }
    // GetFolder by distinguished id: rfinbox gives Id="inbox", and a value outside the enum gives
    // an empty Id attribute.
    const QByteArray request = EWSXml::Envelope(
        EWSXml::Operation("GetFolder", {},
                          EWSXml::Format("<FolderShape><t:BaseShape>Default</t:BaseShape></FolderShape><FolderIds>"
                                         "<t:DistinguishedFolderId Id=\"%s\"/></FolderIds>",
                                         {RegularFolderId(FolderName)})));
    const QString reply = fEWSConnection->GetData(request);
    const QDomDocument replyDocument = EWSXml::Parse(reply);
    if (TEWSConnection::IsError(replyDocument, reply, errorMessage))
        return false;
    const QDomElement folder = EWSXml::FirstElement(replyDocument, QStringLiteral("t:Folder"));
    if (!folder.isNull())
        LoadFromNode(folder);
    // Any reply that passes IsError marks the folder as existing, even one holding no t:Folder
    // element to load.
    fIsExist = true;
    return true;
}

// Sends one FindFolder for a folder whose display name equals name as a whole, ignoring case. The
// name is XML-escaped, parentFolderIds goes in as given, and the raw reply comes back for the
// caller to parse. fEWSConnection is not checked here, so callers do it.
bool TMessagesFolder::FindByName(const QByteArray &traversal, const QString &name, const QByteArray &parentFolderIds,
                                 QString &reply, QString &errorMessage)
{
    const QByteArray request = EWSXml::Envelope(EWSXml::Operation(
        "FindFolder", EWSXml::Format("Traversal=\"%s\"", {traversal}),
        EWSXml::Format("<FolderShape><t:BaseShape>%s</t:BaseShape><t:AdditionalProperties>"
                       "<t:FieldURI FieldURI=\"folder:DisplayName\" /></t:AdditionalProperties></FolderShape>%s"
                       "<m:Restriction><t:Contains ContainmentMode=\"FullString\" ContainmentComparison=\"IgnoreCase\">"
                       "<t:FieldURI FieldURI=\"folder:DisplayName\" /><t:Constant Value=\"%s\" /></t:Contains>"
                       "</m:Restriction><ParentFolderIds>%s</ParentFolderIds>",
                       {"IdOnly", {}, EWSXml::Escaped(name), parentFolderIds})));
    reply = fEWSConnection->GetData(request);
    return !TEWSConnection::IsError(reply, errorMessage);
}

bool TMessagesFolder::Open(const QString &FolderName, QString &errorMessage)
{
    if (!fEWSConnection) {
        errorMessage = TBaseItem::NoConnectionText();
        return false;
    }
    QString reply;
    // Deep traversal from msgfolderroot covers every mail folder. When several share the name, the
    // first t:Folder of the reply is taken; when none does, the call still returns true with
    // fIsExist unchanged.
    if (!FindByName("Deep", FolderName, "<t:DistinguishedFolderId Id=\"msgfolderroot\" />", reply, errorMessage))
        return false;
    const QDomElement folder = EWSXml::FirstElement(EWSXml::Parse(reply), QStringLiteral("t:Folder"));
    if (!folder.isNull()) {
        LoadFromNode(folder);
        fIsExist = true;
    }
    return true;
}

bool TMessagesFolder::CreateSubFolder(const QString &SubFolderName, std::unique_ptr<TMessagesFolder> &folder,
                                      QString &errorMessage)
{
    // Cleared first so every false return leaves folder null.
    folder.reset();
    if (!fEWSConnection) {
        errorMessage = TBaseItem::NoConnectionText();
        return false;
    }
    const QByteArray parent = EWSXml::Format("<t:FolderId %s/>", {ItemIdAttributes(fId)});
    QString reply;
    // Shallow traversal looks only at direct children of this folder, so a folder of that name
    // deeper down is not reused.
    if (!FindByName("Shallow", SubFolderName, parent, reply, errorMessage))
        return false;
    QDomElement found = EWSXml::FirstElement(EWSXml::Parse(reply), QStringLiteral("t:Folder"));
    if (!found.isNull()) {
        folder = std::make_unique<TMessagesFolder>(fEWSConnection, found);
        return true;
    }
    // No child matched: CreateFolder makes it under the same parent, with its name escaped.
    const QByteArray request = EWSXml::Envelope(EWSXml::Operation(
        "CreateFolder", {},
        EWSXml::Format("<ParentFolderId>%s</ParentFolderId><Folders>%s</Folders>",
                       {parent, EWSXml::Format("<t:Folder><t:DisplayName>%s</t:DisplayName></t:Folder>",
                                               {EWSXml::Escaped(SubFolderName)})})));
    reply = fEWSConnection->GetData(request);
    const QDomDocument replyDocument = EWSXml::Parse(reply);
    if (TEWSConnection::IsError(replyDocument, reply, errorMessage))
        return false;
    // Built from the first t:Folder of the reply; if there is none the node is null and the new
    // folder stays unloaded.
    folder = std::make_unique<TMessagesFolder>(fEWSConnection,
                                               EWSXml::FirstElement(replyDocument, QStringLiteral("t:Folder")));
    return true;
}

bool TMessagesFolder::GetItems(std::vector<std::unique_ptr<TEWSMessage>> &items, QString &errorMessage, bool UnReaded)
{
    // Cleared up front; on a false return the vector keeps whatever earlier pages added.
    items.clear();
    if (!fEWSConnection) {
        errorMessage = TBaseItem::NoConnectionText();
        return false;
    }
    const QByteArray folderId = EWSXml::Format("<t:FolderId %s/>", {ItemIdAttributes(fId)});
    int offset = 0;
    for (int pageNumber = 1;; ++pageNumber) {
        // Checked before each request, so a folder needing one page more than MaxPages returns
        // false after MaxPages requests.
        if (pageNumber > TEWSConnection::MaxPages) {
            errorMessage = TEWSConnection::TooManyPagesText(fDisplayName);
            return false;
        }
        const QByteArray view =
            EWSXml::Format("<m:IndexedPageItemView MaxEntriesReturned=\"%d\" Offset=\"%d\" BasePoint=\"Beginning\" />",
                           {QByteArray::number(kPageSize), QByteArray::number(offset)});
        // FindItem asks only for ids, plus IsRead when UnReaded is set, so the filter below runs
        // without fetching every message.
        const QByteArray request = EWSXml::Envelope(EWSXml::Format(
            "<m:FindItem Traversal=\"Shallow\"><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape>%s</m:ItemShape>%s"
            "<m:ParentFolderIds>%s</m:ParentFolderIds></m:FindItem>",
            {UnReaded ? QByteArray("<t:AdditionalProperties><t:FieldURI FieldURI=\"message:IsRead\"/>"
                                   "</t:AdditionalProperties>")
                      : QByteArray(),
             view, folderId}));
        const QString reply = fEWSConnection->GetData(request);
        const QDomDocument page = EWSXml::Parse(reply);
        if (TEWSConnection::IsError(page, reply, errorMessage))
            return false;
        QByteArray ids;
        const QDomNodeList messages = page.elementsByTagName(QStringLiteral("t:Message"));
        for (int i = 0; i < messages.size(); ++i) {
            const QDomElement message = messages.item(i).toElement();
            // When filtering, only messages whose IsRead text is "false" in any case are kept; a
            // message without IsRead counts as read and is skipped.
            if (UnReaded && EWSXml::FirstElement(message, QStringLiteral("t:IsRead"))
                                    .text()
                                    .compare(QLatin1String("false"), Qt::CaseInsensitive) != 0)
                continue;
            const QDomElement id = EWSXml::FirstElement(message, QStringLiteral("t:ItemId"));
            // Each kept message adds one t:ItemId with its Id and ChangeKey, so one GetItem
            // fetches the whole page.
            ids += EWSXml::Format(
                "<t:ItemId Id=\"%s\" ChangeKey=\"%s\" />",
                {id.attribute(QStringLiteral("Id")).toUtf8(), id.attribute(QStringLiteral("ChangeKey")).toUtf8()});
        }
        // A page whose messages were all filtered out sends no GetItem.
        if (!ids.isEmpty()) {
            const QString fetched = fEWSConnection->GetData(
                EWSXml::Envelope(EWSXml::Operation("GetItem", {}, EWSXml::Format(kMessageShape, {ids}))));
            QString fetchError;
            const QDomDocument fetchedPage = EWSXml::Parse(fetched);
            // A failed GetItem sets errorMessage but the loop goes on, so GetItems can return true
            // with an error text and fewer items.
            if (TEWSConnection::IsError(fetchedPage, fetched, fetchError)) {
                errorMessage = fetchError;
            } else {
                const QDomNodeList full = fetchedPage.elementsByTagName(QStringLiteral("t:Message"));
                for (int i = 0; i < full.size(); ++i)
                    items.push_back(std::make_unique<TEWSMessage>(fEWSConnection, full.item(i).toElement(), this));
            }
        }
        // A page that adds nothing ends the read, whatever it says of more.
        if (messages.isEmpty() || !TEWSConnection::HasNextPage(page, offset))
            return true;
    }
}

std::unique_ptr<TEWSMessage> TMessagesFolder::AddItem()
{
    // A null element gives a message with no server data, tied to this folder by the last
    // argument.
    return std::make_unique<TEWSMessage>(fEWSConnection, QDomElement(), this);
}
