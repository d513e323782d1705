#pragma once

#include <QList>
#include <QString>

// One recipient of a fax as held by the compose form and its recipients table.
struct TRecipient
{
    QString Company;
    QString Telephone;
    QString Fax;
    QString Name;

    bool operator==(const TRecipient &) const = default;
};
using TRecipientsList = QList<TRecipient>;
