#pragma once

#include "transports/ews/ItemID.h"

#include <QDomElement>
#include <QString>

class TEWSConnection;

// An item of the mailbox (message, contact) with its ids; the connection is shared, not owned.
class TBaseItem
{
public:
    TBaseItem(TEWSConnection *_EWSConnection, const QDomElement &node = QDomElement());
    virtual ~TBaseItem() = default;
    TBaseItem(const TBaseItem &) = delete;
    TBaseItem &operator=(const TBaseItem &) = delete;

    // Reads the ids from an item node; nothing without a child t:ItemId.
    virtual void LoadFromNode(const QDomElement &node);

    const TItemID &ID() const { return fID; }
    const TItemID &ParentFolderID() const { return FParentFolderID; }
    void SetParentFolderID(const TItemID &id) { FParentFolderID = id; }
    TEWSConnection *Connection() const { return fEWSConnection; }

    // Asks the server while not known to exist; once true it stays true.
    bool IsExist();
    // The address the server resolves for an e-mail text (the first of several matches).
    bool ResolveEmail(const QString &sourceEmail, QString &resolvedEmail, QString &errorMessage);
    bool Delete(QString &errorMessage);

    static QString NoConnectionText();

protected:
    TItemID fID;
    TItemID FParentFolderID;
    TEWSConnection *fEWSConnection;
    bool fIsExist = false;
};
