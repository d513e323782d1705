/*
 * Declares TgdStructuredPostalAddress: raw attribute strings, a primary flag, ten address parts as
 * TTextTag, and the country as TgdCountry. Clear resets all of them by assigning a default object.
 */
#pragma once

#include "transports/gmail/feed/TextTag.h"
#include "transports/gmail/feed/gdCountry.h"

// gd:structuredPostalAddress: a postal address in its parts.
class TgdStructuredPostalAddress
{
public:
    TgdStructuredPostalAddress() = default;
    explicit TgdStructuredPostalAddress(const QDomElement &node) { ParseXML(node); }

    QString Rel;
    QString MailClass;
    QString Usage;
    QString Labl;
    bool Primary = false;
    TTextTag Agent;
    TTextTag HouseName;
    TTextTag Street;
    TTextTag Pobox;
    TTextTag Neighborhood;
    TTextTag City;
    TTextTag Subregion;
    TTextTag Region;
    TTextTag Postcode;
    TgdCountry Coutry;
    TTextTag FormattedAddress;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TgdStructuredPostalAddress(); }
    // True when every part and the country are empty.
    bool IsEmpty() const;
};
