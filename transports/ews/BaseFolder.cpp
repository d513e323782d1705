/*
 * Fills a folder's ids, class, name and counts from a folder XML node, and asks the server whether
 * a folder with those ids exists. A folder loaded from a node counts as existing without any
 * request.
 */
#include "transports/ews/BaseFolder.h"

#include "transports/ews/EWSConnection.h"
#include "transports/ews/EWSXml.h"

TBaseFolder::TBaseFolder(TEWSConnection *_EWSConnection, const QDomElement &node) : fEWSConnection(_EWSConnection)
{
    // The qualified call runs this class's loader even for a derived folder. A null node leaves
    // the ids empty and the counts at zero.
    if (!node.isNull())
        TBaseFolder::LoadFromNode(node);
}

void TBaseFolder::LoadFromNode(const QDomElement &node)
{
    const QDomElement folderId = node.firstChildElement(QStringLiteral("t:FolderId"));
    if (node.isNull() || folderId.isNull())
        return;
    fId = ReadItemId(folderId);
    const QDomElement parent = node.firstChildElement(QStringLiteral("t:ParentFolderId"));
    // Without a t:ParentFolderId child, the parent id keeps its earlier value.
    if (!parent.isNull())
        FParentFolderID = ReadItemId(parent);
    fFolderClass = EWSXml::ChildText(node, QStringLiteral("t:FolderClass"));
    fDisplayName = EWSXml::ChildText(node, QStringLiteral("t:DisplayName"));
    fTotalCount = EWSXml::ChildInt(node, QStringLiteral("t:TotalCount"));
    fChildFolderCount = EWSXml::ChildInt(node, QStringLiteral("t:ChildFolderCount"));
    fIsExist = true;
}

bool TBaseFolder::IsExist()
{
    if (fIsExist)
        return true;
    // Both the id and the change key must be set. A failed request leaves the flag false, so a
    // later call asks the server again.
    if (fId.ID.isEmpty() || fId.ChangeKey.isEmpty() || !fEWSConnection)
        return false;
    const QByteArray request = EWSXml::GetIdOnly("Folder", "<t:FolderId " + ItemIdAttributes(fId) + "/>");
    QString errorMessage;
    fIsExist = !TEWSConnection::IsError(fEWSConnection->GetData(request), errorMessage);
    return fIsExist;
}
