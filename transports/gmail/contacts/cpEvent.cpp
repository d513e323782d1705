/*
 * Reads an event's label, kind and optional gd:when child. A wrong node name throws; a content
 * failure keeps what was read before it.
 */
#include "transports/gmail/contacts/cpEvent.h"

#include "transports/gmail/feed/GdElement.h"

void TcpEvent::ParseXML(const QDomElement &node)
{
    static constexpr std::array<const char *, 3> names{"teNone", "teAnniversary", "teOther"};
    Clear();
    CpElement::CheckName(node, cp_event);
    CpElement::ReadIgnoringFailures([&] {
        Labl = node.attribute(QStringLiteral("label"));
        // The names follow the TEventRel order and spelling, one entry for each value.
        EventType = GdElement::KindOf<TEventRel>(node.attribute(QStringLiteral("rel")), QStringLiteral("te"), names);
        const QDomElement when = node.firstChildElement(GdElement::XmlName(gd_when));
        if (!when.isNull())
            When.ParseXML(when);
    });
}
