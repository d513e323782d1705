/*
 * Declares TgdExtendedProperty, a named value or a named group of child elements. It counts as
 * empty only when name, value and children are all empty.
 */
#pragma once

#include "transports/gmail/feed/TextTag.h"

#include <QList>

// gd:extendedProperty: a named value, or named child elements.
class TgdExtendedProperty
{
public:
    TgdExtendedProperty() = default;
    explicit TgdExtendedProperty(const QDomElement &node) { ParseXML(node); }

    QString Name;
    QString Value;
    QList<TTextTag> ChildNodes;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TgdExtendedProperty(); }
    bool IsEmpty() const { return Name.isEmpty() && Value.isEmpty() && ChildNodes.isEmpty(); }
};
