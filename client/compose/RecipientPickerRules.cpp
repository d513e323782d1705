/*
 * Static rules of the recipient picker: the book to open, the columns, each cell's text, the
 * search match and whether an entry is already chosen, all without state.
 */
#include "client/compose/RecipientPickerRules.h"

namespace {

bool sameText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A user entry's value in a column; the name column falls back to the contact name.
QString userValue(const TAddressBookEntry &entry, const QString &caption, const QString &nameCaption)
{
    return entry.GetFieldValue(caption, caption == nameCaption ? entry.ContactName() : QString());
}

} // namespace

int TRecipientPickerRules::BookToSelect(const QStringList &books, const QString &remembered)
{
    if (books.isEmpty())
        return -1;
    // An exact, case-sensitive match on the remembered name; a book that is gone falls back to
    // index 0.
    const int i = books.indexOf(remembered);
    return i >= 0 ? i : 0;
}

bool TRecipientPickerRules::IsBookLoadable(const QString &bookName)
{
    // A case-sensitive substring test, so any book whose name contains that text is refused.
    return !bookName.contains(QStringLiteral("Novell LDAP"));
}

QString TRecipientPickerRules::FieldDisplayName(const TAddressBookFieldNames &fieldNames, qint32 id)
{
    // The first field with the id wins, its local name read as UTF-8; empty when none has it.
    for (const TAddressBookFieldName &f : fieldNames)
        if (f.ID == id)
            return QString::fromUtf8(f.NameLocal);
    return QString();
}

QStringList TRecipientPickerRules::Columns(const TAddressBookFieldNames &fieldNames, const TColumnTexts &texts)
{
    QStringList columns{texts.Name, texts.Email, texts.Fax};
    const auto has = [&fieldNames](const QString &name) {
        // An empty caption never matches, so a blank office or home caption adds no column.
        for (const TAddressBookFieldName &f : fieldNames)
            if (!name.isEmpty() && QString::fromUtf8(f.NameLocal) == name)
                return true;
        return false;
    };
    if (has(texts.OfficeFax))
        columns << texts.OfficeFax;
    if (has(texts.HomeFax))
        columns << texts.HomeFax;
    return columns;
}

QString TRecipientPickerRules::CellText(const TAddressBookEntry &entry, const QString &caption,
                                        const QString &nameCaption, const QString &givenName, const QString &surname)
{
    // Entries other than users show only their contact name, and only in the name column.
    if (entry.EntryType() != etUser)
        return caption == nameCaption ? entry.ContactName() : QString();
    const QString value = userValue(entry, caption, nameCaption);
    if (caption == nameCaption) {
        // A value of smith with surname Smith and given name Ann gives Smith, Ann; the given-name
        // form likewise needs a non-empty surname.
        if (!value.isEmpty() && sameText(value, surname) && !givenName.isEmpty())
            return QStringLiteral("%1, %2").arg(surname, givenName);
        if (!value.isEmpty() && sameText(value, givenName) && !surname.isEmpty())
            return QStringLiteral("%1, %2").arg(givenName, surname);
    }
    return value;
}

bool TRecipientPickerRules::MatchesSearch(const TAddressBookEntry &entry, const QString &searchCaption,
                                          const QString &nameCaption, const QString &typed)
{
    if (typed.isEmpty())
        return false;
    // Non-user entries are searched by contact name whatever the search column is.
    const QString value =
        entry.EntryType() == etUser ? userValue(entry, searchCaption, nameCaption) : entry.ContactName();
    return value.startsWith(typed, Qt::CaseInsensitive);
}

bool TRecipientPickerRules::IsChosen(const TRecipientsList &chosen, const QString &contactName,
                                     const QStringList &numbers)
{
    for (const TRecipient &r : chosen) {
        // Names compare exactly; an empty number is skipped, so it never matches a recipient whose
        // fax is empty.
        if (r.Name == contactName)
            return true;
        for (const QString &n : numbers)
            if (!n.isEmpty() && r.Fax == n)
                return true;
    }
    return false;
}
