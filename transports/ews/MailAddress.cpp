/*
 * Turns a fax recipient text into a mailbox, and a mailbox into its t:Mailbox XML.
 */
#include "transports/ews/MailAddress.h"

#include "transports/ews/EWSXml.h"

#include <QRegularExpression>

namespace {

// "-" last in a class: PCRE2 refuses a range that starts at \w.
const QString kAddress = QStringLiteral(R"([a-zA-Z0-9][\w.-]*[a-zA-Z0-9]@[\w.-]*[a-zA-Z0-9]\.[a-zA-Z]{2,7})");

} // namespace

TMailAddress ParseMailAddress(const QString &text)
{
    // The name may be quoted or bare before the address in angle brackets; capture 2 is the
    // address and capture 1 the name without quotes.
    static const QRegularExpression named(QStringLiteral(R"re(\A"?([^"]*)"?\s*<(%1)>\z)re").arg(kAddress));
    static const QRegularExpression bare(QStringLiteral(R"(\A%1\z)").arg(kAddress));
    TMailAddress address;
    const QRegularExpressionMatch match = named.match(text);
    if (match.hasMatch()) {
        address.fEmail = match.captured(2);
        address.fName = EWSXml::EscapeXml(match.captured(1));
    } else if (bare.match(text).hasMatch()) {
        // A bare address is kept unescaped and gets no name.
        address.fEmail = text;
    } else {
        // Text matching neither pattern becomes an escaped name with no address.
        address.fName = EWSXml::EscapeXml(text);
    }
    return address;
}

QByteArray MailAddressToXml(const TMailAddress &address)
{
    // Empty fields are left out.
    QByteArray out = "<t:Mailbox>";
    if (!address.fName.isEmpty())
        out += "<t:Name>" + address.fName.toUtf8() + "</t:Name>";
    if (!address.fEmail.isEmpty())
        out += "<t:EmailAddress>" + address.fEmail.toUtf8() + "</t:EmailAddress>";
    if (!address.fRoutingType.isEmpty())
        out += "<t:RoutingType>" + address.fRoutingType.toUtf8() + "</t:RoutingType>";
    out += "</t:Mailbox>";
    return out;
}
