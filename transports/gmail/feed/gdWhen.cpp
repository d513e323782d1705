/*
 * Reads gd:when: a required start time and an optional end time in the feed's date-time text, plus
 * an optional value string.
 */
#include "transports/gmail/feed/gdWhen.h"

#include "transports/gmail/feed/FeedDateTime.h"
#include "transports/gmail/feed/GdElement.h"

void TgdWhen::ParseXML(const QDomElement &node)
{
    Clear();
    GdElement::CheckName(node, gd_when);
    GdElement::ReadOrThrow(node, [&] {
        // A missing startTime reads as empty text, which ParseFeedDateTime rejects, so the node
        // fails.
        startTime = FeedDateTime::ParseFeedDateTime(node.attribute(QStringLiteral("startTime")));
        // Checked first, so an absent endTime leaves the default value instead of failing.
        if (node.hasAttribute(QStringLiteral("endTime")))
            endTime = FeedDateTime::ParseFeedDateTime(node.attribute(QStringLiteral("endTime")));
        if (node.hasAttribute(QStringLiteral("valueString")))
            valueString = node.attribute(QStringLiteral("valueString"));
    });
}
