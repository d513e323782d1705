/*
 * Narrows a folder's found messages to the faxes of one number and orders them for the list.
 * Collect checks each message's class and the number its body names, numbering the rows it keeps.
 * Sort reorders rows by a column, and TSortState turns header clicks into that column and
 * direction. Received and sent faxes differ only in how the number is taken from the body.
 */
#include "client/viewer/FaxBrowseList.h"

#include "client/viewer/ViewerRules.h"
#include "documents/ordertext/FaxMessageConverter.h"

#include <algorithm>
#include <exception>

namespace FaxBrowseList {

QString FaxNumberOfBody(const QString &bodyText, bool outFax)
{
    if (!outFax)
        return ViewerRules::FirstLineRemainder(bodyText).trimmed();
    // For a sent fax the number is whatever the order-text converter parses into faxnumber, used
    // without trimming.
    TFaxMessageConverter converter;
    converter.Parse(bodyText);
    return converter.faxnumber;
}

bool BelongsToNumber(const QString &bodyText, bool outFax, const QString &faxNumber)
{
    if (bodyText.isEmpty())
        return false;
    return FaxNumberOfBody(bodyText, outFax) == faxNumber;
}

QList<TFaxCacheData> Collect(const IGWMessagesPtr &found, const QString &faxType, bool outFax, const QString &faxNumber,
                             QStringList &bodyErrors)
{
    QList<TFaxCacheData> rows;
    if (!found)
        return rows;
    const int count = found->Count();
    // Only rows that pass every check get an ID, so keeping the second and fourth of five messages
    // gives IDs 1 and 2.
    for (int i = 1; i <= count; ++i) {
        try {
            const IGWMessagePtr message = found->Item(i);
            if (!message || message->ClassName().compare(faxType, Qt::CaseInsensitive) != 0)
                continue;
            QString body;
            try {
                body = message->BodyText();
            } catch (const std::exception &exception) {
                bodyErrors << QString::fromUtf8(exception.what());
                continue;
            }
            if (!BelongsToNumber(body, outFax, faxNumber))
                continue;
            TFaxCacheData row;
            row.ID = int(rows.size()) + 1;
            row.Subject = message->Subject();
            row.CreationDate = message->CreationDate();
            row.MessageID = message->MessageID();
            row.FaxType = faxType;
            rows.append(row);
        } catch (const std::exception &) {
            // A message that cannot be read is skipped.
        }
    }
    return rows;
}

void Sort(QList<TFaxCacheData> &rows, int column, int reverse)
{
    const auto compare = [column](const TFaxCacheData &a, const TFaxCacheData &b) -> int {
        switch (column) {
        case ColumnId:
            return a.ID < b.ID ? -1 : (a.ID > b.ID ? 1 : 0);
        case ColumnSubject:
            return a.Subject.compare(b.Subject, Qt::CaseInsensitive);
        case ColumnDate:
            // The exact time: a coarser key would make the order inconsistent.
            return a.CreationDate < b.CreationDate ? -1 : (b.CreationDate < a.CreationDate ? 1 : 0);
        default:
            return 0;
        }
    };
    // Multiplying by reverse flips the order for descending sorts. stable_sort keeps equal rows,
    // and all rows of a column that does not sort, in their current order.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const TFaxCacheData &a, const TFaxCacheData &b) { return compare(a, b) * reverse < 0; });
}

void TSortState::Click(int column)
{
    // Starting from column -1, a first click on column 2 sorts it ascending, and a second click
    // sets gSortReverse to -1.
    if (column == gColumnIndex) {
        gSortReverse = -gSortReverse;
    } else {
        gColumnIndex = column;
        gSortReverse = 1;
    }
}

} // namespace FaxBrowseList
