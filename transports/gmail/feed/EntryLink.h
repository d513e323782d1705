#pragma once

#include <QDomElement>
#include <QString>

// A "link" element of an entry or feed; reads any node and never fails.
class TEntryLink
{
public:
    TEntryLink() = default;
    explicit TEntryLink(const QDomElement &node) { ParseXML(node); }

    QString Rel;
    QString Ltype;
    QString Href;
    QString Etag;

    void ParseXML(const QDomElement &node)
    {
        Clear();
        Rel = node.attribute(QStringLiteral("rel"));
        Ltype = node.attribute(QStringLiteral("type"));
        Href = node.attribute(QStringLiteral("href"));
        Etag = node.attribute(QStringLiteral("gd:etag"));
    }
    void Clear() { *this = TEntryLink(); }
    bool IsEmpty() const { return Rel.isEmpty() && Ltype.isEmpty() && Href.isEmpty() && Etag.isEmpty(); }
};
