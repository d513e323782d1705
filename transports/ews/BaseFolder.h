#pragma once

#include "transports/ews/ItemID.h"

#include <QDomElement>
#include <QString>

#include <functional>

class TEWSConnection;

// Progress of a load: the folder's display name and 0 to 100.
using TLoadingProgressEvent = std::function<void(const QString &folderName, quint8 progressPercent)>;

// A folder of the mailbox with its ids and counts; the connection is shared, not owned.
class TBaseFolder
{
public:
    TBaseFolder(TEWSConnection *_EWSConnection, const QDomElement &node = QDomElement());
    virtual ~TBaseFolder() = default;
    TBaseFolder(const TBaseFolder &) = delete;
    TBaseFolder &operator=(const TBaseFolder &) = delete;

    // Reads the folder from a node; nothing without a child t:FolderId.
    virtual void LoadFromNode(const QDomElement &node);

    const TItemID &Id() const { return fId; }
    const TItemID &ParentFolderID() const { return FParentFolderID; }
    QString FolderClass() const { return fFolderClass; }
    QString DisplayName() const { return fDisplayName; }
    int TotalCount() const { return fTotalCount; }
    int ChildFolderCount() const { return fChildFolderCount; }
    TEWSConnection *Connection() const { return fEWSConnection; }

    bool IsExist();

protected:
    TItemID fId;
    TItemID FParentFolderID;
    QString fFolderClass;
    QString fDisplayName;
    int fTotalCount = 0;
    int fChildFolderCount = 0;
    bool fIsExist = false;
    TEWSConnection *fEWSConnection;
};
