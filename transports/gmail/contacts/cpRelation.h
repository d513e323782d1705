/*
 * Declares the relation kinds and the relation element, which counts as empty while it holds no
 * text for the related person.
 */
#pragma once

#include "transports/gmail/contacts/CpElement.h"

// The order and spelling must stay in step with the names table in cpRelation.cpp.
enum TRelationType {
    tr_None,
    tr_assistant,
    tr_brother,
    tr_child,
    tr_domestic_partner,
    tr_father,
    tr_friend,
    tr_manager,
    tr_mother,
    tr_parent,
    tr_partner,
    tr_referred_by,
    tr_relative,
    tr_sister,
    tr_spouse,
};

// gContact:relation: a related person.
class TcpRelation
{
public:
    TcpRelation() = default;
    explicit TcpRelation(const QDomElement &node) { ParseXML(node); }

    std::optional<TRelationType> Realition = tr_None;
    QString Labl;
    QString Value;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TcpRelation(); }
    bool IsEmpty() const { return Value.isEmpty(); }
};
