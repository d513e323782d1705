/*
 * Cuts the recipient and number lists into consecutive parts whose joined fields, added to the
 * fixed text, fit the limit, each part taking as many entries as fit.
 */
#include "client/compose/RecipientSplit.h"

bool TRecipientSplit::Split(const QStringList &recipientEntries, const QStringList &numberEntries,
                            qsizetype fixedLength, qsizetype limit, QList<TRecipientPart> &parts)
{
    parts.clear();
    const int total = qMax(recipientEntries.size(), numberEntries.size());
    int first = 0;
    while (first < total) {
        TRecipientPart part;
        part.first = first;
        // Starting at -1 and -2 cancels the separator before the first entry: with fixed 10 and
        // limit 20, recipients ab, cde and numbers 111, 22 give 15 for the first entry, then 23,
        // so two parts.
        qsizetype recipientsLength = -1, numbersLength = -2; // no separator before the first entry
        for (int i = first; i < total; ++i) {
            const qsizetype r = recipientsLength + 1 + recipientEntries.value(i).size();
            const qsizetype n = numbersLength + 2 + numberEntries.value(i).size();
            if (fixedLength + r + n > limit)
                break;
            recipientsLength = r;
            numbersLength = n;
            ++part.count;
        }
        if (part.count == 0) {
            parts.clear();
            return false;
        }
        part.recipients = recipientEntries.mid(first, part.count).join(u';');
        part.faxNumbers = numberEntries.mid(first, part.count).join(QStringLiteral("; "));
        parts << part;
        first += part.count;
    }
    return true;
}
