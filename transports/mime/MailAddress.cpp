#include "transports/mime/MailAddress.h"

QString SmtpAddressOf(const QString &mailbox)
{
    const qsizetype open = mailbox.indexOf(QLatin1Char('<'));
    if (open < 0)
        return mailbox.trimmed();
    const qsizetype close = mailbox.indexOf(QLatin1Char('>'), open + 1);
    return mailbox.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
}

QStringList SplitRecipients(const QString &recipients)
{
    QStringList items;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        const QChar c = recipients.at(i);
        if (c == QLatin1Char('\\') && quoted && i + 1 < recipients.size()) {
            current.append(c);
            current.append(recipients.at(++i));
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            items.append(current.trimmed());
            current.clear();
            continue;
        }
        current.append(c);
    }
    if (!current.trimmed().isEmpty() || !items.isEmpty())
        items.append(current.trimmed());
    return items;
}

bool HasLineBreakOrNul(const QString &text)
{
    for (QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return true;
    return false;
}
