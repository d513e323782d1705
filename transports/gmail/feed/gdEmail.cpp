/*
 * Reads gd:email after a name check. Any failure inside, such as a bad primary value, becomes an
 * EGDataException naming the node.
 */
#include "transports/gmail/feed/gdEmail.h"

#include "transports/gmail/feed/GdElement.h"

namespace {
// The order follows TTypeElement. For example, a rel ending in #work becomes em_work, index 3.
constexpr std::array<const char *, 4> kRelNames{"em_None", "em_home", "em_other", "em_work"};
}

void TgdEmail::ParseXML(const QDomElement &node)
{
    Clear();
    GdElement::CheckName(node, gd_email);
    GdElement::ReadOrThrow(node, [&] {
        Rel = GdElement::KindOf<TTypeElement>(node.attribute(QStringLiteral("rel")), QStringLiteral("em_"), kRelNames);
        Primary = GdElement::ToBool(node.attribute(QStringLiteral("primary")));
        Labl = node.attribute(QStringLiteral("label"));
        DisplayName = node.attribute(QStringLiteral("displayName"));
        Address = node.attribute(QStringLiteral("address"));
    });
}
