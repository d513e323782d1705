/*
 * Reads the relation kind, its label and the related person's text. A wrong node name throws, and
 * other failures keep the fields read before them.
 */
#include "transports/gmail/contacts/cpRelation.h"

#include "transports/gmail/feed/GdElement.h"

void TcpRelation::ParseXML(const QDomElement &node)
{
    // Same order and spelling as TRelationType: 15 entries for its 15 values.
    static constexpr std::array<const char *, 15> names{
        "tr_None",    "tr_assistant",   "tr_brother",  "tr_child",  "tr_domestic_partner",
        "tr_father",  "tr_friend",      "tr_manager",  "tr_mother", "tr_parent",
        "tr_partner", "tr_referred_by", "tr_relative", "tr_sister", "tr_spouse"};
    Clear();
    CpElement::CheckName(node, cp_relation);
    CpElement::ReadIgnoringFailures([&] {
        Realition =
            GdElement::KindOf<TRelationType>(node.attribute(QStringLiteral("rel")), QStringLiteral("tr_"), names);
        Labl = node.attribute(QStringLiteral("label"));
        Value = node.text();
    });
}
