#pragma once

#include "client/compose/Recipient.h"

#include <QStringList>

// The recipients table's rows: name, fax, telephone and company in columns 0 to 3.
class TRecipientsTable
{
public:
    static QList<QStringList> Rows(const TRecipientsList &recipients);
    // Cells trimmed; rows whose four cells are all blank are no recipients and are dropped.
    static TRecipientsList Recipients(const QList<QStringList> &rows);
};
