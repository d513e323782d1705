#pragma once

#include "transports/gmail/contacts/CpElement.h"

enum TcpSysGroupId { tg_None, tg_Contacts, tg_Friends, tg_Family, tg_Coworkers };

// gContact:systemGroup: which of the account's built-in groups a group is.
class TcpSystemGroup
{
public:
    TcpSystemGroup() = default;
    explicit TcpSystemGroup(const QDomElement &node) { ParseXML(node); }

    std::optional<TcpSysGroupId> ID = tg_None;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TcpSystemGroup(); }
    bool IsEmpty() const { return ID == tg_None; }
};
