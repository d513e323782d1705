#pragma once

#include <QByteArray>
#include <QString>

// A mailbox of an EWS message.
struct TMailAddress
{
    QString fName;
    QString fEmail;
    QString fRoutingType;
};

// The recipient text of a fax: "Name" <address>, a bare address, or else a name alone (escaped).
TMailAddress ParseMailAddress(const QString &text);
// <t:Mailbox> with the non-empty fields, values as they stand (a parsed name is escaped already).
QByteArray MailAddressToXml(const TMailAddress &address);
