/*
 * Declares TgdCountry, a country code and name. IsEmpty holds only when both are empty, so a name
 * without a code still counts.
 */
#pragma once

#include <QDomElement>
#include <QString>

// gd:country: code and name of a country.
class TgdCountry
{
public:
    TgdCountry() = default;
    explicit TgdCountry(const QDomElement &node) { ParseXML(node); }

    QString Code;
    QString Value;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TgdCountry(); }
    bool IsEmpty() const { return Code.isEmpty() && Value.isEmpty(); }
};
