#pragma once

#include <QString>

// A search of Find, kept as values so that no outside text can change what is searched for. Text()
// gives GroupWise's filter expression for a backend that takes text.
struct TGWFilter
{
    enum TKind {
        FieldMatches,             // (<field> MATCHES "value")
        NameMatches,              // (Name MATCHES "value")
        BoxTypeWithFileAttachment // (BOX_TYPE=OUTGOING|INCOMING) AND (ATTACHMENT_TYPE=FILE)
    };

    TKind Kind = NameMatches;
    QString FieldName;
    QString Value;
    bool Outgoing = false;

    static TGWFilter Field(const QString &fieldName, const QString &value)
    {
        return TGWFilter{FieldMatches, fieldName, value, false};
    }
    static TGWFilter Name(const QString &value) { return TGWFilter{NameMatches, QString(), value, false}; }
    static TGWFilter BoxWithFileAttachment(bool outgoing)
    {
        return TGWFilter{BoxTypeWithFileAttachment, QString(), QString(), outgoing};
    }

    // Quotes and backslashes inside values are escaped, so a value stays one string.
    QString Text() const;

    bool operator==(const TGWFilter &other) const = default;
};
