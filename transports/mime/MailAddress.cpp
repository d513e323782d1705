/*
 * Helpers that turn the mailbox and recipient texts of a mail into the forms its commands and
 * header fields need. One pulls the bare address out of a mailbox text. One writes a local part as
 * a dot-atom or a quoted string. One cuts a recipients list at its commas. One rejects texts that
 * could break a line. They share no state, and each works on the text passed in.
 */
#include "transports/mime/MailAddress.h"

#include <cstring>

QString SmtpAddressOf(const QString &mailbox)
{
    const qsizetype open = mailbox.indexOf(QLatin1Char('<'));
    if (open < 0)
        return mailbox.trimmed();
    // Without a ">", close is -1 and the length becomes -1, so "Name <a@b" still gives "a@b"
    // (everything after "<").
    const qsizetype close = mailbox.indexOf(QLatin1Char('>'), open + 1);
    return mailbox.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
}

namespace {

bool isAtext(QChar c)
{
    const char16_t u = c.unicode();
    // The u < 128 test comes first because char(u) would cut a wider code unit down to an ASCII
    // byte, for example 0x123 to '#'. The u != 0 test is needed because strchr also finds the
    // terminating NUL of its string.
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
           (u < 128 && std::strchr("!#$%&'*+-/=?^_`{|}~", char(u)) != nullptr && u != 0);
}

bool isDotAtom(const QString &text)
{
    // A dot-atom is atext runs joined by single dots, so it cannot be empty and has no dot at
    // either end and no two dots in a row.
    if (text.isEmpty() || text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.')) ||
        text.contains(QLatin1String("..")))
        return false;
    for (QChar c : text)
        if (c != QLatin1Char('.') && !isAtext(c))
            return false;
    return true;
}

} // namespace

QString LocalPartOf(const QString &text)
{
    if (isDotAtom(text))
        return text;
    QString quoted = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

QStringList SplitRecipients(const QString &recipients)
{
    QStringList items;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        const QChar c = recipients.at(i);
        // Inside quotes a backslash and the character after it are copied as a pair, so an escaped
        // quote never toggles the quoted state and an escaped comma never cuts.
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
    // A trailing empty item is kept only when there were commas: "a," gives ["a", ""], while "" or
    // "  " give an empty list.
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
