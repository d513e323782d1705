/*
 * Reads gd:extendedProperty: its name and value attributes, then each child element.
 */
#include "transports/gmail/feed/gdExtendedProperty.h"

#include "transports/gmail/feed/GdElement.h"

void TgdExtendedProperty::ParseXML(const QDomElement &node)
{
    Clear();
    GdElement::CheckName(node, gd_extendedProperty);
    GdElement::ReadOrThrow(node, [&] {
        Name = node.attribute(QStringLiteral("name"));
        Value = node.attribute(QStringLiteral("value"));
        // Only element children are taken, in document order, and text between them is skipped.
        // Each child is copied whole as a TTextTag.
        for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            ChildNodes.append(TTextTag(child));
    });
}
