/*
 * Reads gd:country after a name check. The rel attribute becomes Code and the element text becomes
 * Value.
 */
#include "transports/gmail/feed/gdCountry.h"

#include "transports/gmail/feed/GdElement.h"

void TgdCountry::ParseXML(const QDomElement &node)
{
    Clear();
    GdElement::CheckName(node, gd_country);
    GdElement::ReadOrThrow(node, [&] {
        Code = node.attribute(QStringLiteral("rel"));
        Value = node.text();
    });
}
