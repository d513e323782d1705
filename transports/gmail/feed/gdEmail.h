#pragma once

#include <QDomElement>
#include <QString>

#include <optional>

enum TTypeElement { em_None, em_home, em_other, em_work };

// gd:email. Rel is empty when the rel names no known kind.
class TgdEmail
{
public:
    TgdEmail() = default;
    explicit TgdEmail(const QDomElement &node) { ParseXML(node); }

    QString Address;
    std::optional<TTypeElement> Rel = em_None;
    QString Labl;
    bool Primary = false;
    QString DisplayName;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TgdEmail(); }
    bool IsEmpty() const { return Address.isEmpty(); }
};
