/*
 * Fills a TcpWebsite from a website node. It clears the object, checks the node's name, then reads
 * href, label, primary flag and kind inside CpElement::ReadIgnoringFailures.
 */
#include "transports/gmail/contacts/cpWebsite.h"

#include "transports/gmail/feed/GdElement.h"

void TcpWebsite::ParseXML(const QDomElement &node)
{
    // The order must follow TWebSiteType, because KindOf casts the matched index to that enum. For
    // example, a rel ending in #blog becomes tw_blog and matches index 2, tw_Blog.
    static constexpr std::array<const char *, 8> names{"tw_None", "tw_Home_Page", "tw_Blog",  "tw_Profile",
                                                       "tw_Home", "tw_Work",      "tw_Other", "tw_Ftp"};
    Clear();
    CpElement::CheckName(node, cp_website);
    CpElement::ReadIgnoringFailures([&] {
        Href = node.attribute(QStringLiteral("href"));
        Rel = GdElement::KindOf<TWebSiteType>(node.attribute(QStringLiteral("rel")), QStringLiteral("tw_"), names);
        Labl = node.attribute(QStringLiteral("label"));
        Primary = GdElement::ToBool(node.attribute(QStringLiteral("primary")));
    });
}
