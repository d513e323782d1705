#pragma once

#include "transports/gmail/contacts/CpElement.h"

// gContact:groupMembershipInfo: the id of a group the contact belongs to.
class TcpGroupMembershipInfo
{
public:
    TcpGroupMembershipInfo() = default;
    explicit TcpGroupMembershipInfo(const QDomElement &node) { ParseXML(node); }

    QString Href;
    bool Deleted = false;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TcpGroupMembershipInfo(); }
    bool IsEmpty() const { return Href.isEmpty(); }
};
