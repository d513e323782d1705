/*
 * Builds EWS SOAP requests as UTF-8 bytes and reads replies into DOM documents. Format fills
 * templates in one pass, Operation wraps content in an operation element of the messages
 * namespace, and Envelope places that in the SOAP header and body with the server version its kind
 * selects; GetIdOnly joins all three. Text from users must pass through Escaped before it reaches
 * Format, which copies arguments as they are. Parse checks nesting with a stream reader before it
 * builds the DOM, and the finders and readers return defaults for null elements.
 */
#include "transports/ews/EWSXml.h"

#include <QXmlStreamReader>

namespace EWSXml {

namespace {

// Characters XML 1.0 allows: tab, line feed, carriage return, and from the blank on, without the
// two non-characters U+FFFE and U+FFFF. Surrogates are checked in pairs by the caller.
bool AllowedInXml(char16_t c) { return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0xFFFE); }

} // namespace

// Works one UTF-16 unit at a time. "a<b" becomes "a&lt;b", and an emoji stored as a high and low
// surrogate is copied as both units.
QString EscapeXml(const QString &text)
{
    QString out;
    // The input size is only a lower bound; each entity grows the output beyond it.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair is copied first, so the surrogate test below only ever sees a lone half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        // A form feed or another control would make an envelope the server refuses: a blank
        // keeps the words apart. A lone surrogate becomes the replacement character.
        if (c.isSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
            continue;
        }
        // The surrogate test has to come first: AllowedInXml would let surrogates through, since
        // they lie below 0xFFFE.
        if (!AllowedInXml(c.unicode())) {
            out += QLatin1Char(' ');
            continue;
        }
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#039;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray Escaped(const QString &text) { return EscapeXml(text).toUtf8(); }

// One left-to-right pass. With the template "<a>%s</a>%%" and {"x"} the result is "<a>x</a>%". A
// placeholder without an argument becomes nothing, surplus arguments go unused, and a "%" followed
// by any other character, or at the end, is copied as it is.
QByteArray Format(const QByteArray &templ, const QList<QByteArray> &arguments)
{
    qsizetype size = templ.size();
    for (const QByteArray &argument : arguments)
        size += argument.size();
    QByteArray out;
    out.reserve(size);
    qsizetype next = 0;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        const char c = templ.at(i);
        if (c == '%' && i + 1 < templ.size()) {
            const char kind = templ.at(i + 1);
            if (kind == 's' || kind == 'd') {
                if (next < arguments.size())
                    out += arguments.at(next);
                // The counter advances even past the last argument, so a later placeholder never
                // picks up an earlier argument.
                ++next;
                ++i;
                continue;
            }
            if (kind == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QByteArray Envelope(const QByteArray &operation, TEnvelopeKind kind)
{
    QByteArray out;
    // The extra 600 bytes cover the fixed declaration, envelope and header, so most requests need
    // no reallocation.
    out.reserve(operation.size() + 600);
    if (kind == TEnvelopeKind::Standard)
        out += R"(<?xml version="1.0" encoding="utf-8"?>)";
    else if (kind == TEnvelopeKind::Exchange2013)
        out += R"(<?xml version="1.0" encoding="UTF-8"?>)";
    out += R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/" xmlns:t=")" + TypesNamespace +
           R"(" xmlns:m=")" + MessagesNamespace +
           R"(" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">)";
    out += kind == TEnvelopeKind::Exchange2013
               ? R"(<soap:Header><t:RequestServerVersion Version="Exchange2013" />)"
               : R"(<soap:Header><t:RequestServerVersion Version="Exchange2007_SP1" />)";
    out += kind == TEnvelopeKind::Exchange2013 ? "</soap:Header><soap:Body >" : "</soap:Header><soap:Body>";
    out += operation;
    out += "</soap:Body></soap:Envelope>";
    return out;
}

// Name and attributes go in unescaped. Operation("MoveItem", {}, c) gives a MoveItem element whose
// xmlns is MessagesNamespace, wrapping c.
QByteArray Operation(const QByteArray &name, const QByteArray &attributes, const QByteArray &content)
{
    QByteArray out = '<' + name + R"( xmlns=")" + MessagesNamespace + '"';
    if (!attributes.isEmpty())
        out += ' ' + attributes;
    out += '>';
    out += content;
    out += "</" + name + '>';
    return out;
}

// For kind "Item" this writes GetItem with ItemShape and ItemIds around the id element.
QByteArray GetIdOnly(const QByteArray &kind, const QByteArray &idElement)
{
    return Envelope(Operation("Get" + kind, {},
                              Format("<%sShape><t:BaseShape>IdOnly</t:BaseShape></%sShape><%sIds>%s</%sIds>",
                                     {kind, kind, kind, idElement, kind})));
}

// Takes two passes over the text: the stream scan counts open elements and gives up at the 257th
// level, and only text that passes is handed to the DOM.
QDomDocument Parse(const QString &reply)
{
    // Deep nesting makes the document object slow beyond measure: a linear scan refuses it first.
    QXmlStreamReader scan(reply);
    scan.setNamespaceProcessing(false);
    int depth = 0;
    while (!scan.atEnd()) {
        const QXmlStreamReader::TokenType token = scan.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > MaxDepth)
            return QDomDocument();
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // A truncated or malformed reply ends the scan with an error and gives the same empty document
    // as a failed setContent.
    if (scan.hasError())
        return QDomDocument();
    QDomDocument document;
    if (!document.setContent(reply, false))
        return QDomDocument();
    return document;
}

QDomElement FirstElement(const QDomDocument &document, const QString &qualifiedName)
{
    return FirstElement(document.documentElement(), qualifiedName);
}

// elementsByTagName searches all descendants, not just direct children as ChildText does, and
// compares prefixed names because Parse keeps the prefixes.
QDomElement FirstElement(const QDomElement &element, const QString &qualifiedName)
{
    if (element.isNull())
        return QDomElement();
    return element.elementsByTagName(qualifiedName).item(0).toElement();
}

QString ChildText(const QDomElement &parent, const QString &qualifiedName, const QString &defaultValue)
{
    const QDomElement child = parent.firstChildElement(qualifiedName);
    return child.isNull() ? defaultValue : child.text();
}

int ChildInt(const QDomElement &parent, const QString &qualifiedName)
{
    bool ok = false;
    // " 12 " gives 12 and "abc" gives 0, so a result of 0 does not tell a missing child from a
    // real zero.
    const int value = ChildText(parent, qualifiedName).trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString Attribute(const QDomElement &element, const QString &name, const QString &defaultValue)
{
    // The default applies only to a null element; a present element without that attribute gives
    // an empty string.
    return element.isNull() ? defaultValue : element.attribute(name);
}

} // namespace EWSXml
