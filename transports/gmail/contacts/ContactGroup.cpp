/*
 * Reads one group entry by exact child names, unlike the contact reader's case-insensitive
 * matching. The object is reset first; links are collected, while other repeated children
 * overwrite the earlier value.
 */
#include "transports/gmail/contacts/ContactGroup.h"

#include "transports/gmail/feed/FeedDateTime.h"
#include "transports/gmail/feed/GdElement.h"

void TContactGroup::ParseXML(const QDomElement &entry)
{
    *this = TContactGroup();
    Etag = entry.attribute(QStringLiteral("gd:etag"));
    for (QDomElement child = entry.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.nodeName();
        // No "atom:" prefix is accepted here, so a prefixed id or title is skipped.
        if (name == QLatin1String("id"))
            ID = child.text();
        else if (name == QLatin1String("updated"))
            Update = FeedDateTime::ParseFeedDateTime(child.text());
        else if (name == QLatin1String("title"))
            Title.ParseXML(child);
        else if (name == QLatin1String("content"))
            Content.ParseXML(child);
        else if (name == CpElement::XmlName(cp_systemGroup))
            SystemGroup = TcpSystemGroup(child).ID;
        else if (name == GdElement::XmlName(gd_extendedProperty))
            ExtendedProperty.ParseXML(child);
        else if (name == QLatin1String("link"))
            Links.append(TEntryLink(child));
    }
}
