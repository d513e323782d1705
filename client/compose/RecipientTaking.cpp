/*
 * Turns selected address-book entries into fax recipients. Take copies the already chosen list and
 * hands each entry, or each member of a group read through the member callback, to takeOne, which
 * gets one number from the number callback and refuses an empty or already chosen one. Refusals
 * become notices of their own only for a single selected entry; otherwise they are gathered for
 * the messages window.
 */
#include "client/compose/RecipientTaking.h"

#include "client/compose/ComposeTexts.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextHelpers.h"

namespace {

QString quoted(const QString &text) { return QStringLiteral("\"%1\"").arg(text); }

bool numberChosen(const TRecipientsList &chosen, const QString &number)
{
    for (const TRecipient &r : chosen)
        if (r.Fax.compare(number, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

TRecipientTaking::TRecipientTaking(TFields fields, TChooseNumber chooseNumber, TReadMembers readMembers)
    : m_fields(std::move(fields)), m_chooseNumber(std::move(chooseNumber)), m_readMembers(std::move(readMembers))
{
}

int TRecipientTaking::ImageIndex(TAddressBookEntryType type)
{
    switch (type) {
    case etCompany:
        return 2;
    case etGroup:
        return 1;
    default:
        return 0;
    }
}

QStringList TRecipientTaking::Numbers(const TAddressBookEntry &entry) const
{
    // Id -1 marks the entry's own properties, never a provider field.
    const auto byId = [&entry](qint32 id) { return id < 0 ? QString() : entry.GetFieldValue(id, QString()); };
    // A set field name wins over the fax id; the list always holds three entries in fax, office,
    // home order, which takeOne indexes directly.
    const QString fax =
        m_fields.FaxLocalName.isEmpty() ? byId(m_fields.Fax) : entry.GetFieldValue(m_fields.FaxLocalName, QString());
    return {fax, byId(m_fields.OfficeFax), byId(m_fields.HomeFax)};
}

TRecipientTaking::TOutcome TRecipientTaking::takeOne(const TAddressBookEntry &entry, TRecipientsList &chosen,
                                                     TResult &result, QString &number) const
{
    const QStringList numbers = Numbers(entry);
    // Without a number callback every entry ends as NoNumber.
    number = m_chooseNumber ? m_chooseNumber(entry.ContactName(), numbers[0], numbers[1], numbers[2]) : QString();
    if (number.isEmpty())
        return TOutcome::NoNumber;
    // chosen also holds the recipients added earlier in this Take, so the same number picked for
    // two entries refuses the second.
    if (numberChosen(chosen, number))
        return TOutcome::Duplicate;
    TPickedRecipient picked;
    picked.Recipient.Company = RemoveCommasAndSemicolons(entry.Organization());
    picked.Recipient.Telephone = RemoveCommasAndSemicolons(entry.Phone());
    picked.Recipient.Name = RemoveCommasAndSemicolons(entry.ContactName());
    picked.Recipient.Fax = number;
    // The caption keeps the book's name as it is, while the recipient's name goes through
    // RemoveCommasAndSemicolons.
    picked.Caption = entry.ContactName();
    picked.ImageIndex = ImageIndex(entry.EntryType());
    chosen << picked.Recipient;
    result.Added << picked;
    return TOutcome::Added;
}

TRecipientTaking::TResult TRecipientTaking::Take(const TAddressBookEntryList &selected,
                                                 const TRecipientsList &chosen) const
{
    TResult result;
    TRecipientsList all = chosen;
    // Counted before null entries are skipped, so one real entry beside a null one is not single.
    const bool single = selected.size() == 1;
    for (const TAddressBookEntryPtr &entry : selected) {
        if (!entry)
            continue;
        QString number;
        // Only the members of a group are taken, not the group itself; a member that is itself a
        // group is taken as a plain entry.
        if (entry->EntryType() != etGroup) {
            switch (takeOne(*entry, all, result, number)) {
            case TOutcome::NoNumber:
                if (single)
                    result.Notices << quoted(entry->ContactName()) + QStringLiteral(" - ") +
                                          GetLanguageText(ComposeTexts::kContactHasNoFaxNumber);
                else
                    result.NamesWithoutFax << entry->ContactName();
                break;
            case TOutcome::Duplicate:
                if (single)
                    result.Notices << quoted(number) + QStringLiteral(" - ") +
                                          GetLanguageText(ComposeTexts::kFaxNumberAlreadyChosen);
                else
                    result.DuplicateFaxes << number + QStringLiteral(" - ") + quoted(entry->ContactName());
                break;
            case TOutcome::Added:
                break;
            }
            continue;
        }
        TAddressBookEntryList members;
        QString error;
        // A missing member callback adds an empty error text.
        if (!m_readMembers || !m_readMembers(*entry, members, error)) {
            result.Errors << error;
            continue;
        }
        const QString group = entry->ContactName();
        for (const TAddressBookEntryPtr &member : members) {
            if (!member)
                continue;
            switch (takeOne(*member, all, result, number)) {
            case TOutcome::NoNumber:
                // Group members are always gathered, never shown alone, with the group's name
                // added: Ann in Sales gives Ann - (Sales).
                result.NamesWithoutFax << QStringLiteral("%1 - (%2)").arg(member->ContactName(), group);
                break;
            case TOutcome::Duplicate:
                result.DuplicateFaxes
                    << QStringLiteral("%1 - %2 (%3)").arg(number, quoted(member->ContactName()), group);
                break;
            case TOutcome::Added:
                break;
            }
        }
    }
    return result;
}
