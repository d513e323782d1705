/*
 * Maps each gContact enum value to its prefixed XML name and rejects nodes whose name differs.
 */
#include "transports/gmail/contacts/CpElement.h"

#include "transports/gmail/contacts/CPException.h"
#include "transports/gmail/feed/GdElement.h"

namespace CpElement {

QString XmlName(TcpTagEnum element)
{
    // Indexed by the enum value, so this order must match TcpTagEnum; cp_nickname (3) gives
    // "gContact:nickname".
    static const char *const names[] = {"birthday", "event",       "groupMembershipInfo", "nickname",
                                        "relation", "systemGroup", "userDefinedField",    "website"};
    return QStringLiteral("gContact:") + QLatin1String(names[element]);
}

void CheckName(const QDomElement &node, TcpTagEnum element)
{
    const QString expected = XmlName(element);
    if (node.nodeName() != expected)
        throw ECPException(GdElement::WrongNodeText(expected));
}

} // namespace CpElement
