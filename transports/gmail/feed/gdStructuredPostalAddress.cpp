/*
 * Reads gd:structuredPostalAddress. Its attributes are kept as raw strings alongside the primary
 * flag. Each known part child goes into its TTextTag, and the country child goes into a
 * TgdCountry. Parts missing from the node stay cleared. IsEmpty looks only at the parts and the
 * country, never at the attributes.
 */
#include "transports/gmail/feed/gdStructuredPostalAddress.h"

#include "transports/gmail/feed/GdElement.h"

void TgdStructuredPostalAddress::ParseXML(const QDomElement &node)
{
    Clear();
    GdElement::CheckName(node, gd_structuredPostalAddress);
    GdElement::ReadOrThrow(node, [&] {
        Rel = node.attribute(QStringLiteral("rel"));
        MailClass = node.attribute(QStringLiteral("mailClass"));
        Labl = node.attribute(QStringLiteral("label"));
        Usage = node.attribute(QStringLiteral("Usage"));
        Primary = GdElement::ToBool(node.attribute(QStringLiteral("primary")));
        // Pairs each part's element with the member it fills. The country is read separately
        // because it is a TgdCountry.
        const struct
        {
            TgdEnum element;
            TTextTag *part;
        } parts[] = {{gd_agent, &Agent},
                     {gd_housename, &HouseName},
                     {gd_street, &Street},
                     {gd_pobox, &Pobox},
                     {gd_neighborhood, &Neighborhood},
                     {gd_city, &City},
                     {gd_subregion, &Subregion},
                     {gd_region, &Region},
                     {gd_postcode, &Postcode},
                     {gd_formattedAddress, &FormattedAddress}};
        for (const auto &part : parts) {
            // Only the first child of each name is read, and the order of the children does not
            // matter.
            const QDomElement child = node.firstChildElement(GdElement::XmlName(part.element));
            if (!child.isNull())
                part.part->ParseXML(child);
        }
        const QDomElement country = node.firstChildElement(GdElement::XmlName(gd_country));
        // A failure inside the country's own read is caught again by the outer ReadOrThrow, so the
        // final error names this address node.
        if (!country.isNull())
            Coutry.ParseXML(country);
    });
}

bool TgdStructuredPostalAddress::IsEmpty() const
{
    return Agent.IsEmpty() && HouseName.IsEmpty() && Street.IsEmpty() && Pobox.IsEmpty() && Neighborhood.IsEmpty() &&
           City.IsEmpty() && Subregion.IsEmpty() && Region.IsEmpty() && Postcode.IsEmpty() && Coutry.IsEmpty() &&
           FormattedAddress.IsEmpty();
}
