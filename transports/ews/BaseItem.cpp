/*
 * Reads an item's ids from an XML node and sends the item-level requests: an id-only existence
 * check, name resolution and a delete into deleted items. Each request is an envelope sent through
 * the shared connection, and its reply goes through the connection's error check. ResolveEmail and
 * Delete report NoConnectionText when no connection was given.
 */
#include "transports/ews/BaseItem.h"

#include "transports/ews/EWSConnection.h"
#include "transports/ews/EWSXml.h"

TBaseItem::TBaseItem(TEWSConnection *_EWSConnection, const QDomElement &node) : fEWSConnection(_EWSConnection)
{
    // The qualified call runs this class's loader, not a derived one, and a null node leaves the
    // ids empty.
    if (!node.isNull())
        TBaseItem::LoadFromNode(node);
}

QString TBaseItem::NoConnectionText() { return QStringLiteral("EWS Connection wasn't set properly."); }

void TBaseItem::LoadFromNode(const QDomElement &node)
{
    // Unlike the folder loader, this never marks the item as existing, so IsExist still asks the
    // server once.
    const QDomElement itemId = node.firstChildElement(QStringLiteral("t:ItemId"));
    if (node.isNull() || itemId.isNull())
        return;
    fID = ReadItemId(itemId);
    const QDomElement parent = node.firstChildElement(QStringLiteral("t:ParentFolderId"));
    if (!parent.isNull())
        FParentFolderID = ReadItemId(parent);
}

bool TBaseItem::IsExist()
{
    if (fIsExist)
        return true;
    if (fID.ID.isEmpty() || fID.ChangeKey.isEmpty() || !fEWSConnection)
        return false;
    const QByteArray request = EWSXml::GetIdOnly("Item", "<t:ItemId " + ItemIdAttributes(fID) + "/>");
    QString errorMessage;
    fIsExist = !TEWSConnection::IsError(fEWSConnection->GetData(request), errorMessage);
    return fIsExist;
}

bool TBaseItem::ResolveEmail(const QString &sourceEmail, QString &resolvedEmail, QString &errorMessage)
{
    // Set first, so the caller gets the input back on failure or when the reply names no address.
    resolvedEmail = sourceEmail;
    if (!fEWSConnection) {
        errorMessage = NoConnectionText();
        return false;
    }
    const QByteArray request =
        EWSXml::Envelope(EWSXml::Format(R"(<m:ResolveNames ReturnFullContactData="true" SearchScope="ActiveDirectory">)"
                                        "<m:UnresolvedEntry>%s</m:UnresolvedEntry></m:ResolveNames>",
                                        {EWSXml::Escaped(sourceEmail)}));
    const QString reply = fEWSConnection->GetData(request);
    const QDomDocument replyDocument = EWSXml::Parse(reply);
    if (TEWSConnection::IsError(replyDocument, reply, errorMessage))
        return false;
    // Only the first t:EmailAddress anywhere in the reply counts, even when several entries
    // matched.
    const QDomElement address = EWSXml::FirstElement(replyDocument, QStringLiteral("t:EmailAddress"));
    if (!address.isNull())
        resolvedEmail = address.text();
    return true;
}

bool TBaseItem::Delete(QString &errorMessage)
{
    if (!fEWSConnection) {
        errorMessage = NoConnectionText();
        return false;
    }
    // The item is moved to deleted items, not removed. Its id and change key are sent as they were
    // read, and the existence flag is left as it was.
    const QByteArray request = EWSXml::Envelope(EWSXml::Operation(
        "DeleteItem", R"(DeleteType="MoveToDeletedItems")",
        EWSXml::Format("<ItemIds>%s</ItemIds>", {EWSXml::Format("<t:ItemId %s/>", {ItemIdAttributes(fID)})})));
    return !TEWSConnection::IsError(fEWSConnection->GetData(request), errorMessage);
}
