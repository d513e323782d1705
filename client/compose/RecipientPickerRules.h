#pragma once

#include "client/compose/Recipient.h"
#include "commons_clients/records/SharedTypes.h"
#include "transports/addressbooks/AddressBookEntry.h"

#include <QStringList>

// What the recipient picker shows: which book it opens, its columns, the cells and the search.
class TRecipientPickerRules
{
public:
    // Provider ids of the given-name and surname fields.
    static constexpr qint32 kGivenNameField = 0x3A06001E;
    static constexpr qint32 kSurnameField = 0x3A11001E;

    // Column captions: name, e-mail and fax, then office and home fax where the book has them.
    struct TColumnTexts
    {
        QString Name, Email, Fax, OfficeFax, HomeFax;
    };

    // The remembered book when it is still there, else the first; -1 for no books.
    static int BookToSelect(const QStringList &books, const QString &remembered);
    // Some directory books are never loaded into the picker.
    static bool IsBookLoadable(const QString &bookName);
    static QString FieldDisplayName(const TAddressBookFieldNames &fieldNames, qint32 id);
    static QStringList Columns(const TAddressBookFieldNames &fieldNames, const TColumnTexts &texts);
    // The text of an entry in a column; `nameCaption` names the name column.
    static QString CellText(const TAddressBookEntry &entry, const QString &caption, const QString &nameCaption,
                            const QString &givenName, const QString &surname);
    // Whether the entry's value in the search field starts with the typed text, in any case.
    static bool MatchesSearch(const TAddressBookEntry &entry, const QString &searchCaption, const QString &nameCaption,
                              const QString &typed);
    // An entry already among the chosen recipients, by name or by one of its numbers.
    static bool IsChosen(const TRecipientsList &chosen, const QString &contactName, const QStringList &numbers);
};
