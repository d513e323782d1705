/*
 * Reads one membership's group id and deleted flag. A wrong node name throws; content failures
 * keep what was read.
 */
#include "transports/gmail/contacts/cpGroupMembershipInfo.h"

#include "transports/gmail/feed/GdElement.h"

void TcpGroupMembershipInfo::ParseXML(const QDomElement &node)
{
    Clear();
    CpElement::CheckName(node, cp_groupMembershipInfo);
    CpElement::ReadIgnoringFailures([&] {
        Href = node.attribute(QStringLiteral("href"));
        Deleted = GdElement::ToBool(node.attribute(QStringLiteral("deleted")));
    });
}
