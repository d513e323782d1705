/*
 * Declares the event kinds and the event element, which counts as empty while its gd:when part is
 * empty.
 */
#pragma once

#include "transports/gmail/contacts/CpElement.h"
#include "transports/gmail/feed/gdWhen.h"

// The order and spelling must match the names table in cpEvent.cpp.
enum TEventRel { teNone, teAnniversary, teOther };

// gContact:event: a dated event of a contact.
class TcpEvent
{
public:
    TcpEvent() = default;
    explicit TcpEvent(const QDomElement &node) { ParseXML(node); }

    std::optional<TEventRel> EventType = teNone;
    QString Labl;
    TgdWhen When;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TcpEvent(); }
    bool IsEmpty() const { return When.IsEmpty(); }
};
