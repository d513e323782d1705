/*
 * Declares TcpWebsite, a contact's web address with its kind, label and primary flag. ParseXML
 * fills it from a node, and Clear resets every field by assigning a default object.
 */
#pragma once

#include "transports/gmail/contacts/CpElement.h"

enum TWebSiteType { tw_None, tw_Home_Page, tw_Blog, tw_Profile, tw_Home, tw_Work, tw_Other, tw_Ftp };

// gContact:website: a web address of a contact.
class TcpWebsite
{
public:
    TcpWebsite() = default;
    explicit TcpWebsite(const QDomElement &node) { ParseXML(node); }

    QString Href;
    bool Primary = false;
    QString Labl;
    // Empty when the rel names no known kind, and tw_None when rel is absent or empty.
    std::optional<TWebSiteType> Rel = tw_None;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TcpWebsite(); }
    bool IsEmpty() const { return Href.isEmpty(); }
};
