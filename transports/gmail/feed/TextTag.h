#pragma once

#include <QDomElement>
#include <QList>
#include <QPair>
#include <QString>

// Any element as name, text and attributes; reads every node and never fails.
class TTextTag
{
public:
    TTextTag() = default;
    explicit TTextTag(const QDomElement &node) { ParseXML(node); }

    QString Name;
    QString Value;
    QList<QPair<QString, QString>> Attributes;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TTextTag(); }
    bool IsEmpty() const { return Name.isEmpty() && Value.isEmpty() && Attributes.isEmpty(); }
};
