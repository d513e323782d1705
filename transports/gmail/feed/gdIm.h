#pragma once

#include <QDomElement>
#include <QString>

#include <optional>

enum TIMProtocol { ti_None, ti_AIM, ti_MSN, ti_YAHOO, ti_SKYPE, ti_QQ, ti_GOOGLE_TALK, ti_ICQ, ti_JABBER };
enum TIMtype { im_None, im_home, im_netmeeting, im_other, im_work };

// gd:im: an instant-messaging address. A kind is empty when its text names no known kind.
class TgdIm
{
public:
    TgdIm() = default;
    explicit TgdIm(const QDomElement &node) { ParseXML(node); }

    QString Address;
    QString iLabel;
    bool Primary = false;
    std::optional<TIMProtocol> Protocol = ti_None;
    std::optional<TIMtype> ImType = im_None;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TgdIm(); }
    bool IsEmpty() const { return Address.isEmpty(); }
};
