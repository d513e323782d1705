#pragma once

#include <QByteArray>
#include <QDomElement>
#include <QString>

// The id and change key of an EWS item or folder; empty when ID is empty.
struct TItemID
{
    QString ID;
    QString ChangeKey;

    bool IsEmpty() const { return ID.isEmpty(); }
};

// From the attributes Id and ChangeKey of the node; both empty for a missing node.
TItemID ReadItemId(const QDomElement &node);
// Id="..." ChangeKey="..." as written into requests. The values come from the server and go
// back unchanged.
QByteArray ItemIdAttributes(const TItemID &id);
