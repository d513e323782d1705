/*
 * Reads a birthday's "when" attribute into a date. A wrong node name throws, while an unreadable
 * date leaves the birthday empty.
 */
#include "transports/gmail/contacts/cpBirthday.h"

#include "transports/gmail/feed/GDataException.h"

void TcpBirthday::ParseXML(const QDomElement &node)
{
    Clear();
    CpElement::CheckName(node, cp_birthday);
    CpElement::ReadIgnoringFailures([&] {
        const QString when = node.attribute(QStringLiteral("when"));
        // A "--" anywhere marks the yearless form: "--02-29" becomes "2000-02-29", which is valid
        // because 2000 is a leap year.
        if (when.contains(QLatin1String("--"))) {
            // No year: a leap year keeps 29 February readable.
            const QDate date = QDate::fromString(QStringLiteral("2000-") + when.mid(2), QStringLiteral("yyyy-MM-dd"));
            if (!date.isValid())
                throw EGDataException(when);
            Date = date;
            ShotrFormat = true;
        } else {
            const QDate date = QDate::fromString(when, QStringLiteral("yyyy-MM-dd"));
            if (!date.isValid())
                throw EGDataException(when);
            Date = date;
        }
    });
}
