/*
 * Converts between the Id and ChangeKey attributes of an EWS id node and the attribute text of
 * requests.
 */
#include "transports/ews/ItemID.h"

TItemID ReadItemId(const QDomElement &node)
{
    if (node.isNull())
        return {};
    return {node.attribute(QStringLiteral("Id")), node.attribute(QStringLiteral("ChangeKey"))};
}

QByteArray ItemIdAttributes(const TItemID &id)
{
    return "Id=\"" + id.ID.toUtf8() + "\" ChangeKey=\"" + id.ChangeKey.toUtf8() + '"';
}
