/*
 * Turns the fax server's XML order log into TFaxJournalOrder lists and formats its date-time
 * numbers for display. ParseFaxesListXml walks the root's child elements as orders and, outside
 * pending mode, their child elements as jobs. It reads attributes through attribute() and ids
 * through ownText(). Times go through FormatTime and delays through FormatDelay, both using the
 * locale that DisplayLocale picks by default.
 */
#include "client/faxserver/FaxJournalLog.h"

#include "commons_clients/texts/DateTimeNumber.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>

namespace {

// Year of a delayed-delivery time that marks an order as held rather than scheduled.
constexpr int kHeldYear = 2050;

// Attribute names compared ignoring case; other attributes are ignored.
QString attribute(const QDomElement &e, const char *name)
{
    const QDomNamedNodeMap attrs = e.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomAttr a = attrs.item(i).toAttr();
        // When names differ only in case, the first matching attribute in the map wins.
        if (a.name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return a.value();
    }
    return {};
}

// The element's own text, without that of its child elements.
QString ownText(const QDomElement &e)
{
    QString text;
    // Text and CDATA pieces are joined, but text inside child elements is left out, so an order's
    // id does not take in its jobs' ids.
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isText() || n.isCDATASection())
            text += n.toCharacterData().data();
    return text.trimmed();
}

} // namespace

QString TFaxJournalLog::FormatTime(const QString &number, const QLocale &locale)
{
    // A number that does not parse and one whose date-time is invalid both give an empty string,
    // so the cell stays blank.
    double value = 0;
    if (!ParseDateTimeNumber(number, value))
        return {};
    const QDateTime time = NumberToDateTime(value);
    if (!time.isValid())
        return {};
    return locale.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(time.time(), HoursAndMinutes(locale));
}

QString TFaxJournalLog::HoursAndMinutes(const QLocale &locale)
{
    // Some short formats (the C locale's) carry seconds; the journal shows hours and minutes.
    static const QRegularExpression seconds(QStringLiteral("[.:]ss?(?![A-Za-z])"));
    // For a short format of "HH:mm:ss" the pattern removes ":ss" and leaves "HH:mm"; a format
    // without seconds is returned unchanged.
    return locale.timeFormat(QLocale::ShortFormat).remove(seconds);
}

QLocale TFaxJournalLog::DisplayLocale(const QLocale &system)
{
    // Only the C language is replaced; any other system locale is used as it is.
    return system.language() == QLocale::C ? GetLanguageLocale() : system;
}

QString TFaxJournalLog::FormatDelay(const QString &number, const QLocale &locale)
{
    const QString text = number.trimmed();
    // Only an empty text and the exact text "0" (after trimming) count as no delay.
    if (text.isEmpty() || text == QLatin1String("0"))
        return {};
    double value = 0;
    if (ParseDateTimeNumber(text, value)) {
        const QDateTime time = NumberToDateTime(value);
        // A held order is recognised by the year alone: any date in that year shows language text
        // 434 instead of a time. A number that does not parse falls through to FormatTime, which
        // returns empty.
        if (time.isValid() && time.date().year() == kHeldYear)
            return GetLanguageText(434);
    }
    return FormatTime(text, locale);
}

bool TFaxJournalLog::ParseFaxesListXml(const QString &file, bool pendingMode, QList<TFaxJournalOrder> &orders,
                                       const QLocale &locale)
{
    orders.clear();
    QFile f(file);
    // A missing file and one that is not well-formed XML both return false, with orders already
    // emptied.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QDomDocument doc;
    if (!doc.setContent(&f))
        return false;
    int i = 0;
    // i counts every child element, skipped ones included, so Index = i + 1 is the 1-based
    // position in the file. The third element keeps Index 3 even when the first two are not
    // unsent.
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement(), ++i) {
        const QString state = attribute(e, "State");
        // State is compared ignoring case, so "Unsent" also passes; Status keeps the text exactly
        // as the server wrote it.
        if (pendingMode && state.compare(QLatin1String("unsent"), Qt::CaseInsensitive) != 0)
            continue;
        TFaxJournalOrder order;
        TFaxJournalRecord &r = order.Order;
        r.Index = i + 1;
        r.OrderID = ownText(e);
        r.Subject = attribute(e, "Subject");
        r.Receiver = attribute(e, "Receiver");
        r.CreationTime = FormatTime(attribute(e, "CreationTime"), locale);
        r.DelayedDeliveryTime = FormatDelay(attribute(e, "DelayedDeliveryTime"), locale);
        r.Status = state;
        r.MessageID = attribute(e, "CommonMessageID");
        r.MassFaxID = attribute(e, "MassFaxID");
        // Pending mode reads no jobs, so pending orders have an empty Jobs list. Jobs keep Index 0
        // and no OrderID.
        if (!pendingMode) {
            for (QDomElement j = e.firstChildElement(); !j.isNull(); j = j.nextSiblingElement()) {
                TFaxJournalRecord job;
                job.JobID = ownText(j);
                job.Subject = attribute(j, "Subject");
                job.Receiver = attribute(j, "Receiver");
                job.Status = attribute(j, "State");
                job.ErrorMessage = attribute(j, "ErrDescr");
                job.CreationTime = FormatTime(attribute(j, "CreationTime"), locale);
                order.Jobs.append(job);
            }
        }
        orders.append(order);
    }
    return true;
}
