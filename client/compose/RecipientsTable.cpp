/*
 * Converts between recipient records and the table's string rows. Rows writes each recipient as
 * four cells, and Recipients reads the rows back into recipients.
 */
#include "client/compose/RecipientsTable.h"

QList<QStringList> TRecipientsTable::Rows(const TRecipientsList &recipients)
{
    QList<QStringList> rows;
    for (const TRecipient &r : recipients)
        rows << QStringList{r.Name, r.Fax, r.Telephone, r.Company};
    return rows;
}

TRecipientsList TRecipientsTable::Recipients(const QList<QStringList> &rows)
{
    TRecipientsList result;
    for (const QStringList &row : rows) {
        QString cells[4];
        bool blank = true;
        for (int c = 0; c < 4; ++c) {
            // A row with fewer than four cells reads its missing columns as empty, and cells past
            // the fourth are ignored; for example, the row {" Bob "} gives Name "Bob" and three
            // empty fields.
            cells[c] = c < row.size() ? row[c].trimmed() : QString();
            blank = blank && cells[c].isEmpty();
        }
        if (blank)
            continue;
        TRecipient r;
        r.Name = cells[0];
        r.Fax = cells[1];
        r.Telephone = cells[2];
        r.Company = cells[3];
        result << r;
    }
    return result;
}
