#pragma once

#include "platform/groupwise/GroupWiseObjects.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One row of the list of faxes of a number.
struct TFaxCacheData
{
    int ID = 0;
    QString Subject;
    QDateTime CreationDate;
    QString MessageID;
    QString FaxType;
};

// The faxes of one number in a folder, and how the list sorts.
namespace FaxBrowseList {

inline const QString kFaxClass = QStringLiteral("GW.MESSAGE.MAIL.FAX");
inline const QString kInFaxClass = QStringLiteral("GW.MESSAGE.MAIL.INFAX");

// The number a fax body names: received faxes the first line after its first ":", trimmed; sent
// faxes the fax number of the order text.
QString FaxNumberOfBody(const QString &bodyText, bool outFax);
// An empty body belongs to no number; otherwise the number must match exactly.
bool BelongsToNumber(const QString &bodyText, bool outFax, const QString &faxNumber);

// The rows of the found messages of that class that belong to the number, numbered from 1 in the
// order found. A message that cannot be read is left out; so is one whose body cannot be read,
// whose error then goes to `bodyErrors`.
QList<TFaxCacheData> Collect(const IGWMessagesPtr &found, const QString &faxType, bool outFax, const QString &faxNumber,
                             QStringList &bodyErrors);

// The column order of the list: "#", subject, date; other columns do not sort.
enum TColumn { ColumnId = 0, ColumnSubject = 1, ColumnDate = 2 };

// Sorts in place, stably, by the column; `reverse` is 1 or -1.
void Sort(QList<TFaxCacheData> &rows, int column, int reverse);

// The sort state of the list: a click on the sort column reverses it, another column sorts
// ascending.
struct TSortState
{
    int gColumnIndex = -1;
    int gSortReverse = 1;
    void Click(int column);
};

} // namespace FaxBrowseList
