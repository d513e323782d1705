#pragma once

#include <QByteArray>
#include <QString>

// An extended property of contacts: property set id and property name.
struct TContactCustomField
{
    QString GUID;
    QString Name;

    // The t:ExtendedFieldURI element that asks for or names the property.
    QByteArray ExtendedFieldUri() const;
};

struct TContactCustomFieldValue
{
    TContactCustomField Id;
    QString Value;
};
