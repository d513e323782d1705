/*
 * Builds the fax-server recipient address. The typed numbers are split at ';' into display-name
 * pieces, FormatLongEmailAddress wraps the configured address when it holds an '@', and
 * SubstituteNumbers then fills every "<TO>". For GMail and SMTP connections, angle brackets in the
 * numbers become square brackets before either step uses them.
 */
#include "client/faxserver/FaxServerAddress.h"

#include "transports/mime/MailAddress.h"

QString TFaxServerAddress::numbersForAddress(const QString &typedNumbers) const
{
    QString numbers = typedNumbers;
    if (replacesBrackets()) {
        numbers.replace(u'<', u'[');
        numbers.replace(u'>', u']');
    }
    return numbers;
}

QString TFaxServerAddress::GetFaxServerRecipient(const QString &typedNumbers) const
{
    QStringList pieces;
    // Empty pieces from ";;" or a trailing ';' are kept as empty strings.
    for (const QString &piece : numbersForAddress(typedNumbers).split(u';'))
        pieces << piece.trimmed();
    return BuildFaxServerAddress(pieces, typedNumbers);
}

QString TFaxServerAddress::BuildFaxServerAddress(const QStringList &pieces, const QString &typedNumbers) const
{
    // Without an '@' the setting is not a mailbox address and goes straight to the substitution.
    QString address =
        _faxServerEMail.contains(u'@') ? FormatLongEmailAddress(pieces, _faxServerEMail) : _faxServerEMail;
    return SubstituteNumbers(address, numbersForAddress(typedNumbers));
}

QString TFaxServerAddress::SubstituteNumbers(const QString &address, const QString &numbers)
{
    static const QString placeholder = QStringLiteral("<TO>");
    const QString inLocalPart = LocalPartOf(numbers);
    // Outside the local part, "030 1;040 2" becomes "\"030 1;040 2\"", while "030 1" stays bare.
    const QString elsewhere = numbers.contains(u';') ? u'"' + numbers + u'"' : numbers;
    QString result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = address.indexOf(placeholder, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        const qsizetype after = at + placeholder.size();
        result += address.mid(from, at - from);
        // The next character decides the form: "<TO>@host" takes the local-part form and "Fax
        // <TO>" the other one. A "<TO>" at the very end has no following character and also takes
        // the other form.
        result += after < address.size() && address.at(after) == u'@' ? inLocalPart : elsewhere;
        from = after;
    }
    // Text after the last placeholder, or the whole address when none occurs, is appended
    // unchanged.
    return result + address.mid(from);
}

QString TFaxServerAddress::FormatLongEmailAddress(const QStringList &pieces, const QString &address) const
{
    // The long form applies when the setting asks for it or when the connection is anything other
    // than GWConnection.
    const bool longForm = m_useLongFormat || m_connection != GWConnection;
    // An address holding both '<' and '>' is returned as it is. This includes one containing
    // "<TO>", whose brackets count too.
    if (!longForm || (address.contains(u'<') && address.contains(u'>')))
        return address;
    // ';', '"', ' ', '<' and '>' around the address
    const qsizetype frame = 5 + address.size();
    QStringList accepted;
    qsizetype length = 0;
    for (QString piece : pieces) {
        // a quote or comma inside the display name would end or split it
        piece.remove(u'"');
        piece.remove(u',');
        const qsizetype separator = accepted.isEmpty() ? 0 : 2;
        // Pieces are taken in order until the next one would overflow, and later pieces are
        // dropped even when they are shorter. If not even the first fits, the display name is
        // empty ("" <address>).
        if (length + separator + piece.size() + frame > kMaxLongAddressLength)
            break;
        length += separator + piece.size();
        accepted << piece;
    }
    return u'"' + accepted.join(QStringLiteral("; ")) + QStringLiteral("\" <") + address + u'>';
}
