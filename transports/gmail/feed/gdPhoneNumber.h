#pragma once

#include <QDomElement>
#include <QString>

#include <optional>

enum TPhonesRel {
    tp_None,
    tp_Assistant,
    tp_Callback,
    tp_Car,
    Tp_Company_main,
    tp_Fax,
    tp_Home,
    tp_Home_fax,
    tp_Isdn,
    tp_Main,
    tp_Mobile,
    tp_Other,
    tp_Other_fax,
    tp_Pager,
    tp_Radio,
    tp_Telex,
    tp_Tty_tdd,
    Tp_Work,
    tp_Work_fax,
    tp_Work_mobile,
    tp_Work_pager,
};

// gd:phoneNumber; the number is the element's text. Rel is empty when the rel names no known
// kind, tp_None when there is no rel.
class TgdPhoneNumber
{
public:
    TgdPhoneNumber() = default;
    explicit TgdPhoneNumber(const QDomElement &node) { ParseXML(node); }

    bool Primary = false;
    QString Labl;
    std::optional<TPhonesRel> Rel = tp_None;
    QString Uri;
    QString Text;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TgdPhoneNumber(); }
    bool IsEmpty() const { return Text.isEmpty() && Uri.isEmpty(); }
};
