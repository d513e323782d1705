/*
 * Reads which built-in group a group is from its id attribute. A wrong node name throws, and a
 * failing id read leaves tg_None.
 */
#include "transports/gmail/contacts/cpSystemGroup.h"

#include "transports/gmail/feed/GdElement.h"

void TcpSystemGroup::ParseXML(const QDomElement &node)
{
    static constexpr std::array<const char *, 5> names{"tg_None", "tg_Contacts", "tg_Friends", "tg_Family",
                                                       "tg_Coworkers"};
    Clear();
    CpElement::CheckName(node, cp_systemGroup);
    CpElement::ReadIgnoringFailures([&] {
        ID = GdElement::KindOf<TcpSysGroupId>(node.attribute(QStringLiteral("id")), QStringLiteral("tg_"), names);
    });
}
