/*
 * Keeps one form's recipients as an ordered list and converts between it and its texts. These are
 * the semicolon-separated "name,fax,phone,company" order text, the "Name <fax>; fax" edit line and
 * a display line. Typed entries go through AddRecipientFromText, which splits and checks numbers
 * with FaxNumberRules and refuses a number already listed. ValidateRecipients turns still-typed
 * numbers into recipients before checking every fax number. Both Parse functions replace the whole
 * list.
 */
#include "client/compose/ComposeRecipients.h"

#include "client/compose/FaxNumberRules.h"

#include <QStringList>

namespace {

QString withoutCommasAndSemicolons(QString s)
{
    // Commas and semicolons separate fields and entries in RecipientsText and the parser has no
    // escaping, so they are dropped from each field.
    s.remove(u',');
    s.remove(u';');
    return s;
}

// Takes the text up to the separator (or the end) and removes it with the separator.
QString takePiece(QString &text, QChar separator)
{
    const int at = text.indexOf(separator);
    // With no separator the whole rest is the piece and the text becomes empty, which ends the
    // parse loops.
    if (at < 0) {
        QString piece = text;
        text.clear();
        return piece;
    }
    QString piece = text.left(at);
    text.remove(0, at + 1);
    return piece;
}

} // namespace

void TComposeRecipients::DeleteRecipient(int index)
{
    // Indexes outside the list are ignored.
    if (index >= 0 && index < _recipients.size())
        _recipients.removeAt(index);
}

bool TComposeRecipients::IsFaxNumberInList(const QString &number) const
{
    // Only the fax field is compared, and case is ignored.
    for (const TRecipient &r : _recipients)
        if (r.Fax.compare(number, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TAddRecipientResult TComposeRecipients::AddRecipientFromText(const QString &text)
{
    // Too-long text is refused before any pattern runs on it.
    if (text.size() > FaxNumberRules::kMaxEntryLength)
        return arTooLong;
    QString name, number;
    TRecipient r;
    // Example: "Office <+49 30 123>" gives the name "Office " (blank kept) and the number "+49 30
    // 123".
    if (FaxNumberRules::SplitNameAndNumber(text, name, number)) {
        if (IsFaxNumberInList(number))
            return arDuplicate;
        r.Name = name;
        r.Fax = number;
        _recipients.append(r);
        return arAdded;
    }
    // Text that is no valid number is kept as a name-only recipient with an empty fax, which
    // ValidateRecipients later flags. No duplicate check applies to it.
    if (!FaxNumberRules::IsValidFaxNumber(text)) {
        r.Name = text;
        _recipients.append(r);
        return arNameOnly;
    }
    if (IsFaxNumberInList(text))
        return arDuplicate;
    r.Fax = text;
    _recipients.append(r);
    return arAdded;
}

int TComposeRecipients::ValidateRecipients(const QString &typedNumbers)
{
    // Typed numbers count only when the list is empty. Without ";" the text goes through the full
    // entry rules. With ";" each piece becomes a fax-only recipient with no length or duplicate
    // check; for example, " 123 ; ;456" gives "123" and "456".
    if (_recipients.isEmpty() && !typedNumbers.isEmpty()) {
        if (!typedNumbers.contains(u';')) {
            AddRecipientFromText(typedNumbers);
        } else {
            // Each piece between ";" is one number, whatever blanks stand around it.
            for (const QString &piece : typedNumbers.split(u';')) {
                const QString number = piece.trimmed();
                if (number.isEmpty())
                    continue;
                TRecipient r;
                r.Fax = number;
                _recipients.append(r);
            }
        }
    }
    // Example: a name-only recipient in first place returns 0.
    for (int i = 0; i < _recipients.size(); ++i)
        if (!FaxNumberRules::IsValidFaxNumber(_recipients[i].Fax))
            return i;
    return -1;
}

QString TComposeRecipients::EditLine() const
{
    QStringList entries;
    for (const TRecipient &r : _recipients)
        entries << (r.Name.isEmpty() ? r.Fax : r.Name + " <" + r.Fax + ">");
    return entries.join(QStringLiteral("; "));
}

QString TComposeRecipients::RecipientsText() const
{
    QStringList entries;
    for (const TRecipient &r : _recipients) {
        QStringList fields;
        for (const QString &f : {r.Name, r.Fax, r.Telephone, r.Company})
            fields << withoutCommasAndSemicolons(f.trimmed());
        entries << fields.join(u',');
    }
    return entries.join(u';');
}

QString TComposeRecipients::RecipientLine(const TRecipient &r)
{
    QString line;
    // Example: name "Sales", fax "123", with no phone or company, gives "Sales, 123". The trailing
    // ", " is cut only when no company follows.
    for (const QString &part : {r.Name, r.Fax, r.Telephone})
        if (!part.isEmpty())
            line += part + ", ";
    if (!r.Company.isEmpty())
        line += r.Company;
    else if (line.endsWith(QStringLiteral(", ")))
        line.chop(2);
    return line;
}

void TComposeRecipients::ParseRecipientsText(const QString &text)
{
    if (text.isEmpty())
        return;
    _recipients.clear();
    QString rest = text.trimmed();
    while (!rest.isEmpty()) {
        TRecipient r;
        // Fields are taken by position: name, fax and phone up to each ",", and company up to ";".
        r.Name = takePiece(rest, u',');
        r.Fax = takePiece(rest, u',');
        r.Telephone = takePiece(rest, u',');
        r.Company = takePiece(rest, u';');
        _recipients.append(r);
        // Trimming between entries drops the blanks after each ";".
        rest = rest.trimmed();
    }
}

void TComposeRecipients::ParseFaxNumbersText(const QString &text)
{
    if (text.isEmpty())
        return;
    _recipients.clear();
    QString rest = text;
    while (!rest.isEmpty()) {
        // Each piece between ";" becomes one recipient, so an empty piece inside the text yields a
        // recipient with an empty fax.
        const QString piece = takePiece(rest, u';');
        TRecipient r;
        const int close = piece.indexOf(u'>');
        const int open = piece.indexOf(u'<');
        // Only "<" before ">" is read as "name <fax>". The name is trimmed but the fax between the
        // brackets is not; any other piece is a bare trimmed number.
        if (close >= 0 && open >= 0 && open < close) {
            r.Name = piece.left(open).trimmed();
            r.Fax = piece.mid(open + 1, close - open - 1);
        } else {
            r.Fax = piece.trimmed();
        }
        _recipients.append(r);
    }
}
