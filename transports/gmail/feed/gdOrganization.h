/*
 * Declares TgdOrganization. IsEmpty looks only at the name and title, so an object with just a
 * label, rel or primary flag still counts as empty.
 */
#pragma once

#include "transports/gmail/feed/TextTag.h"

// gd:organization: the organization a contact belongs to.
class TgdOrganization
{
public:
    TgdOrganization() = default;
    explicit TgdOrganization(const QDomElement &node) { ParseXML(node); }

    QString Labl;
    QString Rel;
    bool Primary = false;
    TTextTag OrgName;
    TTextTag OrgTitle;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TgdOrganization(); }
    bool IsEmpty() const { return OrgName.IsEmpty() && OrgTitle.IsEmpty(); }
};
