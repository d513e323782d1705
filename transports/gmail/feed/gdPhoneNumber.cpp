/*
 * Reads gd:phoneNumber after a name check: kind, primary flag, label, uri, and the number from the
 * element text.
 */
#include "transports/gmail/feed/gdPhoneNumber.h"

#include "transports/gmail/feed/GdElement.h"

namespace {
// The order follows TPhonesRel. Matching ignores case, so the capitalized Tp_ entries still match:
// a rel ending in #work becomes tp_work and matches Tp_Work, index 17.
constexpr std::array<const char *, 21> kRelNames{
    "tp_None",     "tp_Assistant", "tp_Callback", "tp_Car",    "Tp_Company_main", "tp_Fax",         "tp_Home",
    "tp_Home_fax", "tp_Isdn",      "tp_Main",     "tp_Mobile", "tp_Other",        "tp_Other_fax",   "tp_Pager",
    "tp_Radio",    "tp_Telex",     "tp_Tty_tdd",  "Tp_Work",   "tp_Work_fax",     "tp_Work_mobile", "tp_Work_pager"};
}

void TgdPhoneNumber::ParseXML(const QDomElement &node)
{
    Clear();
    GdElement::CheckName(node, gd_phoneNumber);
    GdElement::ReadOrThrow(node, [&] {
        Rel = GdElement::KindOf<TPhonesRel>(node.attribute(QStringLiteral("rel")), QStringLiteral("tp_"), kRelNames);
        Primary = GdElement::ToBool(node.attribute(QStringLiteral("primary")));
        Labl = node.attribute(QStringLiteral("label"));
        Uri = node.attribute(QStringLiteral("uri"));
        // Takes the text of all descendants, untrimmed.
        Text = node.text();
    });
}
