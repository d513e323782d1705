#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

// Writing and reading EWS SOAP texts. Requests are UTF-8 byte arrays from the start, so large
// attachments are never copied into UTF-16 on the way.
namespace EWSXml {

inline const QByteArray MessagesNamespace = "http://schemas.microsoft.com/exchange/services/2006/messages";
inline const QByteArray TypesNamespace = "http://schemas.microsoft.com/exchange/services/2006/types";

// "&", the double quote, the apostrophe, "<" and ">" as entities; characters XML 1.0 forbids
// (controls other than tab and line ends, U+FFFE, U+FFFF) as a blank, a lone surrogate as U+FFFD;
// every other character as it is.
QString EscapeXml(const QString &text);
// EscapeXml as UTF-8.
QByteArray Escaped(const QString &text);

// Each "%s" or "%d" of the template, left to right, takes the next argument; "%%" is one "%".
// One pass only: an argument is never scanned again, so user text holding "%s" or "%1" stays
// as it is.
QByteArray Format(const QByteArray &templ, const QList<QByteArray> &arguments);

enum class TEnvelopeKind {
    Standard,      // with the XML declaration, Exchange2007_SP1
    NoDeclaration, // as Standard without the declaration
    Exchange2013   // the declaration in upper case, Exchange2013, "<soap:Body >"
};
// The complete envelope around one operation element.
QByteArray Envelope(const QByteArray &operation, TEnvelopeKind kind = TEnvelopeKind::Standard);
// An unprefixed operation element with the messages namespace as its default namespace.
QByteArray Operation(const QByteArray &name, const QByteArray &attributes, const QByteArray &content);
// The envelope of GetFolder or GetItem (kind "Folder" or "Item") asking only for the id of the
// one folder or item that the id element names.
QByteArray GetIdOnly(const QByteArray &kind, const QByteArray &idElement);

// Elements nested deeper than this make a reply unreadable.
constexpr int MaxDepth = 256;

// Parses a reply without namespace processing, so element names keep the prefixes the server
// wrote. A text that is no XML, or nests deeper than MaxDepth, gives an empty document.
QDomDocument Parse(const QString &reply);
// The first element of that qualified name below the document root, in document order.
QDomElement FirstElement(const QDomDocument &document, const QString &qualifiedName);
QDomElement FirstElement(const QDomElement &element, const QString &qualifiedName);
// The text of the direct child of that name, or the default when there is none.
QString ChildText(const QDomElement &parent, const QString &qualifiedName, const QString &defaultValue = QString());
// A direct child's text as an integer; 0 when missing or no number.
int ChildInt(const QDomElement &parent, const QString &qualifiedName);
// An attribute of the element, or the default when the element is missing.
QString Attribute(const QDomElement &element, const QString &name, const QString &defaultValue = QString());

} // namespace EWSXml
