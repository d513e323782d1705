/*
 * Reads gd:name by finding each known name part among the node's children and parsing it into its
 * TTextTag. IsEmpty checks that all six parts are empty.
 */
#include "transports/gmail/feed/gdName.h"

#include "transports/gmail/feed/GdElement.h"

void TgdName::ParseXML(const QDomElement &node)
{
    Clear();
    GdElement::CheckName(node, gd_name);
    GdElement::ReadOrThrow(node, [&] {
        // Pairs each part's element with the member it fills.
        const struct
        {
            TgdEnum element;
            TTextTag *part;
        } parts[] = {{gd_givenName, &GivenName},   {gd_additionalName, &AdditionalName}, {gd_familyName, &FamilyName},
                     {gd_namePrefix, &NamePrefix}, {gd_nameSuffix, &NameSuffix},         {gd_fullName, &FullName}};
        for (const auto &part : parts) {
            // Only the first child of each name is read. Absent parts stay cleared, and the order
            // of the children does not matter.
            const QDomElement child = node.firstChildElement(GdElement::XmlName(part.element));
            if (!child.isNull())
                part.part->ParseXML(child);
        }
    });
}

bool TgdName::IsEmpty() const
{
    return GivenName.IsEmpty() && AdditionalName.IsEmpty() && FamilyName.IsEmpty() && NamePrefix.IsEmpty() &&
           NameSuffix.IsEmpty() && FullName.IsEmpty();
}
