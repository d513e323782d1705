#pragma once

#include "client/compose/Recipient.h"
#include "transports/addressbooks/AddressBookEntry.h"

#include <QStringList>

#include <functional>

// A recipient taken into the picker's chosen list, with the image of its entry's kind.
struct TPickedRecipient
{
    TRecipient Recipient;
    // The contact's name as the book has it; the recipient's name loses "," and ";".
    QString Caption;
    int ImageIndex = 0;
};

// Takes address-book entries as fax recipients: one number per entry (asking when it has several),
// refusing entries without a number and numbers already chosen. Whatever was refused is collected
// for the messages window, or, when only one entry was taken, as a notice of its own.
class TRecipientTaking
{
public:
    // Provider field ids of the three numbers; a field name, when set, replaces the fax field.
    struct TFields
    {
        qint32 Fax = -1;
        qint32 OfficeFax = -1;
        qint32 HomeFax = -1;
        QString FaxLocalName;
    };
    using TChooseNumber = std::function<QString(const QString &contactName, const QString &faxNumber,
                                                const QString &officeFaxNumber, const QString &homeFaxNumber)>;
    // The members of a group, or false with the error text.
    using TReadMembers =
        std::function<bool(const TAddressBookEntry &group, TAddressBookEntryList &members, QString &error)>;

    struct TResult
    {
        QList<TPickedRecipient> Added;
        // Each shown in a message box of its own.
        QStringList Notices;
        QStringList Errors;
        // Shown together in the messages window.
        QStringList NamesWithoutFax;
        QStringList DuplicateFaxes;
    };

    TRecipientTaking(TFields fields, TChooseNumber chooseNumber, TReadMembers readMembers);

    // `selected` in tree order; `chosen` are the recipients already in the list.
    TResult Take(const TAddressBookEntryList &selected, const TRecipientsList &chosen) const;

    // The fax, office-fax and home-fax numbers of an entry.
    QStringList Numbers(const TAddressBookEntry &entry) const;
    // Company 2, group 1, user 0.
    static int ImageIndex(TAddressBookEntryType type);

private:
    enum class TOutcome { Added, NoNumber, Duplicate };
    TOutcome takeOne(const TAddressBookEntry &entry, TRecipientsList &chosen, TResult &result, QString &number) const;

    TFields m_fields;
    TChooseNumber m_chooseNumber;
    TReadMembers m_readMembers;
};
