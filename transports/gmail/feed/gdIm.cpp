/*
 * Reads gd:im after a name check: address, label and primary flag. It also reads two kinds through
 * KindOf, the rel among kTypeNames and the protocol among kProtocolNames.
 */
#include "transports/gmail/feed/gdIm.h"

#include "transports/gmail/feed/GdElement.h"

namespace {
// The order follows TIMProtocol. A protocol ending in #GOOGLE_TALK becomes ti_GOOGLE_TALK, index
// 6, and an empty protocol gives ti_None.
constexpr std::array<const char *, 9> kProtocolNames{"ti_None", "ti_AIM",         "ti_MSN", "ti_YAHOO", "ti_SKYPE",
                                                     "ti_QQ",   "ti_GOOGLE_TALK", "ti_ICQ", "ti_JABBER"};
// The order follows TIMtype. For example, a rel ending in #netmeeting becomes im_netmeeting, index
// 2.
constexpr std::array<const char *, 5> kTypeNames{"im_None", "im_home", "im_netmeeting", "im_other", "im_work"};
} // namespace

void TgdIm::ParseXML(const QDomElement &node)
{
    Clear();
    GdElement::CheckName(node, gd_im);
    GdElement::ReadOrThrow(node, [&] {
        ImType = GdElement::KindOf<TIMtype>(node.attribute(QStringLiteral("rel")), QStringLiteral("im_"), kTypeNames);
        iLabel = node.attribute(QStringLiteral("label"));
        Address = node.attribute(QStringLiteral("address"));
        Protocol = GdElement::KindOf<TIMProtocol>(node.attribute(QStringLiteral("protocol")), QStringLiteral("ti_"),
                                                  kProtocolNames);
        Primary = GdElement::ToBool(node.attribute(QStringLiteral("primary")));
    });
}
