#pragma once

#include "transports/gmail/contacts/CpElement.h"

#include <QDate>

// gContact:birthday; a date given as "--mm-dd" has no year and is kept in the short form.
class TcpBirthday
{
public:
    TcpBirthday() = default;
    explicit TcpBirthday(const QDomElement &node) { ParseXML(node); }

    QDate Date;
    bool ShotrFormat = false;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TcpBirthday(); }
    bool IsEmpty() const { return !Date.isValid(); }
};
