#pragma once

#include "client/faxserver/FaxJournalRecord.h"

#include <QLocale>
#include <QString>

// Reads the order log the fax server sends ("FaxXMLOrdersLog.xml"): one element per order below
// the root, its text the order id, its attributes the order's data; each child element one job.
class TFaxJournalLog
{
public:
    // The system's locale; without one (the C locale) that of the language file, so month names
    // and the order of day and month follow what the user reads elsewhere.
    static QLocale DisplayLocale(const QLocale &system);
    static QLocale DisplayLocale() { return DisplayLocale(QLocale::system()); }
    // False when the file is missing or not XML. In pending mode only "unsent" orders are taken,
    // without their jobs; `Index` keeps the order's position in the file.
    static bool ParseFaxesListXml(const QString &file, bool pendingMode, QList<TFaxJournalOrder> &orders,
                                  const QLocale &locale = DisplayLocale());
    // The locale's short time format without seconds.
    static QString HoursAndMinutes(const QLocale &locale);
    // A date-time number as short date, blank, hours and minutes; empty when it is not a number.
    static QString FormatTime(const QString &number, const QLocale &locale = DisplayLocale());
    // Empty for "0", language text 434 for held faxes (a date in 2050), else as FormatTime.
    static QString FormatDelay(const QString &number, const QLocale &locale = DisplayLocale());
};
