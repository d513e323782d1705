/*
 * Declares TgdName, six name parts each kept as a TTextTag. A part stays empty when the node lacks
 * it.
 */
#pragma once

#include "transports/gmail/feed/TextTag.h"

// gd:name: the parts of a person's name.
class TgdName
{
public:
    TgdName() = default;
    explicit TgdName(const QDomElement &node) { ParseXML(node); }

    TTextTag GivenName;
    TTextTag AdditionalName;
    TTextTag FamilyName;
    TTextTag NamePrefix;
    TTextTag NameSuffix;
    TTextTag FullName;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TgdName(); }
    bool IsEmpty() const;
};
