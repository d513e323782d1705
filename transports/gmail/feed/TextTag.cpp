/*
 * Fills a TTextTag from any element: its name, the text of all its descendants, and each attribute
 * as a name-value pair. A null node leaves it cleared.
 */
#include "transports/gmail/feed/TextTag.h"

#include <QDomNamedNodeMap>

void TTextTag::ParseXML(const QDomElement &node)
{
    Clear();
    if (node.isNull())
        return;
    Name = node.nodeName();
    Value = node.text();
    const QDomNamedNodeMap attributes = node.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        Attributes.append({attribute.name(), attribute.value()});
    }
}
