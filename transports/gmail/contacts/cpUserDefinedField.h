/*
 * Declares a key and value pair added by the user, which is empty only when both parts are empty.
 */
#pragma once

#include "transports/gmail/contacts/CpElement.h"

// gContact:userDefinedField: a key and value the user added.
class TcpUserDefinedField
{
public:
    TcpUserDefinedField() = default;
    explicit TcpUserDefinedField(const QDomElement &node) { ParseXML(node); }

    QString Key;
    QString Value;

    // Unlike the other gContact readers, this one has no failure guard; only the name check can
    // throw here.
    void ParseXML(const QDomElement &node)
    {
        Clear();
        CpElement::CheckName(node, cp_userDefinedField);
        Key = node.attribute(QStringLiteral("key"));
        Value = node.attribute(QStringLiteral("value"));
    }
    void Clear() { *this = TcpUserDefinedField(); }
    bool IsEmpty() const { return Key.isEmpty() && Value.isEmpty(); }
};
