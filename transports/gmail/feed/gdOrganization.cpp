/*
 * Reads gd:organization: label, rel and primary flag, then the first orgName and orgTitle children
 * as TTextTag.
 */
#include "transports/gmail/feed/gdOrganization.h"

#include "transports/gmail/feed/GdElement.h"

void TgdOrganization::ParseXML(const QDomElement &node)
{
    Clear();
    GdElement::CheckName(node, gd_organization);
    GdElement::ReadOrThrow(node, [&] {
        Labl = node.attribute(QStringLiteral("label"));
        // Kept as raw text, with no kind lookup.
        Rel = node.attribute(QStringLiteral("rel"));
        Primary = GdElement::ToBool(node.attribute(QStringLiteral("primary")));
        const QDomElement name = node.firstChildElement(GdElement::XmlName(gd_orgName));
        if (!name.isNull())
            OrgName.ParseXML(name);
        const QDomElement title = node.firstChildElement(GdElement::XmlName(gd_orgTitle));
        if (!title.isNull())
            OrgTitle.ParseXML(title);
    });
}
