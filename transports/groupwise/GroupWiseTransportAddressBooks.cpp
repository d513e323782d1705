// The address-book side of TGroupWiseTransport: book list, type and fields, entries through the
// load thread, group members and the fax number of an e-mail address.
#include "transports/groupwise/GroupWiseTransport.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "platform/system/TextEncoding.h"
#include "transports/addressbooks/AddressBookEntries.h"
#include "transports/groupwise/GroupWiseEntryReader.h"
#include "transports/groupwise/GroupWiseErrors.h"
#include "transports/groupwise/GroupWiseTexts.h"
#include "transports/groupwise/ThreadGetAddressBookEntries.h"

#include <memory>

namespace {

// Formats a language text, a colon and the name in double quotes. For the name Sales the result
// ends in `: "Sales"`.
QString quotedName(int textNumber, const QString &name)
{
    return QStringLiteral("%1: \"%2\"").arg(GetLanguageText(textNumber), name);
}

} // namespace

// Returns null when either the account or its book collection cannot be had. GetAccount fills the
// error in the first case, and this function fills it in the second.
std::shared_ptr<IGWAddressBooks> TGroupWiseTransport::GetAddressBooks(TErrorObject &error)
{
    const IGWAccountPtr account = GetAccount(error);
    if (!account)
        return nullptr;
    std::shared_ptr<IGWAddressBooks> books = account->AddressBooks();
    if (!books)
        error.SetErrorMessage(GetLanguageText(GroupWiseTexts::kAddressBooksUnopened));
    return books;
}

bool TGroupWiseTransport::GetAddressBookList(QStringList *&addressBookList, TErrorObject &error)
{
    // The list is allocated before anything can fail, so the caller owns and frees it on every
    // return path, including a false result.
    addressBookList = new QStringList;
    try {
        const std::shared_ptr<IGWAddressBooks> books = GetAddressBooks(error);
        if (!books)
            return false;
        const int count = books->Count();
        // GroupWise collections count from 1, so the loop runs from 1 to Count inclusive.
        for (int i = 1; i <= count; ++i) {
            try {
                if (const IGWAddressBookPtr book = books->Item(i))
                    addressBookList->append(book->Name());
            } catch (const std::exception &) {
                // A book that cannot be read is left out.
            }
        }
        return true;
    } catch (const std::exception &e) {
        return GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.GetAdressBookList"));
    }
}

// Returns the 1-based GroupWise index of the named book, or 0 when the list cannot be read or no
// name matches. Errors from the listing are dropped. Names are compared as their ANSI-encoded
// bytes rather than as QStrings, and the first match wins. The result is its list position plus
// one, and 0 is never a valid index.
int TGroupWiseTransport::FindAddressBookIndex(const QString &addressBookName)
{
    QStringList *raw = nullptr;
    TErrorObject ignored;
    const bool listed = GetAddressBookList(raw, ignored);
    const std::unique_ptr<QStringList> names(raw);
    if (!listed)
        return 0;
    const QByteArray wanted = EncodeAnsi(addressBookName);
    for (int i = 0; i < names->size(); ++i)
        if (EncodeAnsi(names->at(i)) == wanted)
            return i + 1;
    return 0;
}

// Maps the book's object type onto the two book types handled here. Any other type, a missing book
// or an exception gives abtUnknown. A name that is not found gives abtUnknown without adding to
// the error.
TAddressBookType TGroupWiseTransport::GetAddressBookType(const QString &addressBookName, TErrorObject &error)
{
    try {
        const std::shared_ptr<IGWAddressBooks> books = GetAddressBooks(error);
        if (!books)
            return abtUnknown;
        const int index = FindAddressBookIndex(addressBookName);
        if (index == 0)
            return abtUnknown;
        const IGWAddressBookPtr book = books->Item(index);
        if (!book) {
            error.SetErrorMessage(quotedName(215, addressBookName));
            return abtUnknown;
        }
        switch (book->ObjType()) {
        case abtPersonal:
            return abtPersonal;
        case abtSystem:
            return abtSystem;
        default:
            return abtUnknown;
        }
    } catch (const std::exception &e) {
        GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.GetAddressBookType"));
        return abtUnknown;
    }
}

// The list is cleared first, and cleared again when a definition cannot be read, so that case
// never returns a partial list.
bool TGroupWiseTransport::GetLocalFieldNamesFromProvider(const QString &addressBookName,
                                                         TAddressBookFieldNames &localFieldNames, TErrorObject &error)
{
    localFieldNames.clear();
    try {
        const IGWAccountPtr account = GetAccount(error);
        if (!account)
            return false;
        const int index = FindAddressBookIndex(addressBookName);
        // An unknown book name returns false with the error left as it was.
        if (index == 0)
            return false;
        const std::shared_ptr<IGWAddressBooks> books = account->AddressBooks();
        const IGWAddressBookPtr book = books ? books->Item(index) : nullptr;
        if (!book) {
            error.SetErrorMessage(quotedName(215, addressBookName));
            return false;
        }
        const std::shared_ptr<IGWFieldDefinitions> definitions = book->FieldDefinitions();
        if (!definitions) {
            error.SetErrorMessage(GetLanguageText(GroupWiseTexts::kFieldsUnreadable));
            return false;
        }
        const int count = definitions->Count();
        for (int i = 1; i <= count; ++i) {
            const IGWFieldPtr definition = definitions->Item(i);
            if (!definition) {
                error.SetErrorMessage(GetLanguageText(GroupWiseTexts::kFieldsUnreadable));
                localFieldNames.clear();
                return false;
            }
            TAddressBookFieldName name;
            name.ID = definition->FieldID();
            // The local name is kept as UTF-8 bytes.
            name.NameLocal = definition->Name().toUtf8();
            localFieldNames.append(name);
        }
        return true;
    } catch (const std::exception &e) {
        return GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.RetrieveLocalFieldNames"));
    }
}

// Opens the entry collection of the book at a 1-based index through a fresh account lookup. On a
// missing book the error quotes the numeric index, since no name is known here.
IGWAddressBookEntriesPtr TGroupWiseTransport::GetAddressBookEntriesFromGW(int index, TErrorObject &error)
{
    const IGWAccountPtr account = GetAccount(error);
    if (!account)
        return nullptr;
    const std::shared_ptr<IGWAddressBooks> books = account->AddressBooks();
    const IGWAddressBookPtr book = books ? books->Item(index) : nullptr;
    if (!book) {
        error.SetErrorMessage(
            QStringLiteral("%1: ID=\"%2\"").arg(GetLanguageText(GroupWiseTexts::kAddressBookNotFound)).arg(index));
        return nullptr;
    }
    return book->AddressBookEntries();
}

bool TGroupWiseTransport::GetAddressBookEntries(const QString &addressBookName,
                                                TAddressBookEntries *&addressBookEntries, QThread *&loadThread,
                                                TErrorObject &error, TLoadingAddressBookProgressEvent,
                                                TGetAddressBookEntriesType receivingType)
{
    // Picker requests are served from the cache when it holds the book; then no thread starts and
    // loadThread is left unchanged. Otherwise the entries come later from the thread, not through
    // addressBookEntries. The progress callback is not used here.
    if (receivingType == rtPicker && GetAddressBookEntriesFromCache(addressBookName, addressBookEntries, error))
        return true;
    return GetAddressBookEntriesFromGWWithThread(addressBookName, std::nullopt, receivingType, loadThread, error);
}

bool TGroupWiseTransport::GetAddressBookEntriesByList(const QString &addressBookName,
                                                      const QStringList &requestedDisplayNamesList,
                                                      TAddressBookEntries *&, QThread *&loadThread, TErrorObject &error,
                                                      TGetAddressBookEntriesType receivingType)
{
    // The entries parameter is not filled here; the thread started below yields them through
    // TakeAddressBookEntries.
    return GetAddressBookEntriesFromGWWithThread(addressBookName, requestedDisplayNamesList, receivingType, loadThread,
                                                 error);
}

// Resolves the book index on the calling thread and hands only the index and name to the load
// thread, which opens its own session and reads the book at that index. The started thread goes to
// the caller through loadThread. Its destructor requests termination and waits, so deleting it
// stops the load.
bool TGroupWiseTransport::GetAddressBookEntriesFromGWWithThread(
    const QString &addressBookName, const std::optional<QStringList> &requestedDisplayNamesList,
    TGetAddressBookEntriesType receivingType, QThread *&loadThread, TErrorObject &error)
{
    const int index = FindAddressBookIndex(addressBookName);
    if (index == 0) {
        error.SetErrorMessage(quotedName(215, addressBookName));
        return false;
    }
    auto *thread = new TThreadGetAddressBookEntries(index, addressBookName, requestedDisplayNamesList, receivingType);
    thread->start();
    loadThread = thread;
    return true;
}

// Reads a GroupWise entry with all fields and without named fields. It passes elCritical as the
// null level where the load thread passes elWarning, and it gives the reader no termination check.
TAddressBookEntryPtr TGroupWiseTransport::CreateAddressBookEntry(const IGWAddressBookEntryPtr &entry,
                                                                 TErrorObject &error)
{
    GroupWiseEntryReader::TOptions options;
    options.namedFields = false;
    options.allFields = true;
    options.nullLevel = elCritical;
    options.owner = QStringLiteral("TGroupWiseTransport");
    return GroupWiseEntryReader::Create(entry, options, error);
}

// Maps a group member to an entry of the loaded list. The match is the first user or company entry
// whose contact name, e-mail and e-mail type all equal the member's, ignoring case. When none
// matches, a new entry is read from the member, so members missing from the list still come back.
// Null comes back only when reading fails or throws.
TAddressBookEntryPtr TGroupWiseTransport::FindAddressBookEntryInList(const TAddressBookEntries &entries,
                                                                     const IGWAddressBookEntryPtr &member,
                                                                     TErrorObject &error)
{
    try {
        const QString name = member->DisplayName();
        const QString email = member->EmailAddress();
        const QString emailType = member->EmailType();
        for (const TAddressBookEntryPtr &entry : entries.Entries())
            if (entry && (entry->EntryType() == etUser || entry->EntryType() == etCompany) &&
                entry->ContactName().compare(name, Qt::CaseInsensitive) == 0 &&
                entry->Email().compare(email, Qt::CaseInsensitive) == 0 &&
                entry->EmailType().compare(emailType, Qt::CaseInsensitive) == 0)
                return entry;
        return CreateAddressBookEntry(member, error);
    } catch (const std::exception &e) {
        GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.FindAddressBookEntryInList"));
        return nullptr;
    }
}

bool TGroupWiseTransport::GetGroupMembers(const QString &addressBookName, const TAddressBookEntry &groupEntry,
                                          const TAddressBookEntries &addressBookEntries,
                                          TAddressBookEntries *&groupMembers, TErrorObject &error)
{
    // Allocated before the try, so the caller owns it on every return, including a false result.
    groupMembers = new TAddressBookEntries;
    try {
        const int index = FindAddressBookIndex(addressBookName);
        if (index == 0)
            return false;
        const IGWAddressBookEntriesPtr entries = GetAddressBookEntriesFromGW(index, error);
        if (!entries)
            return false;
        const QString guid = groupEntry.GetFieldValue(QStringLiteral("GUID"), QString());
        // A stored GUID finds the group through a field filter, whose field name comes from the
        // GroupWise language strings. Without a GUID, the contact name is the filter.
        const TGWFilter filter = guid.isEmpty() ? TGWFilter::Name(groupEntry.ContactName())
                                                : TGWFilter::Field(GetGWLanguageString(67000), guid);
        const IGWAddressBookEntriesPtr found = entries->Find(filter);
        IGWAddressBookEntryPtr group;
        const int count = found ? found->Count() : 0;
        // The loop stops at the first hit of object type gwoGroup, leaving group pointing to it.
        for (int i = 1; i <= count; ++i) {
            group = found->Item(i);
            if (group && group->ObjType() == gwoGroup)
                break;
        }
        if (!group) {
            error.SetErrorMessage(quotedName(210, groupEntry.ContactName()));
            return false;
        }
        const IGWAddressBookEntriesPtr members = group->Members();
        if (!members) {
            error.SetErrorMessage(quotedName(211, groupEntry.ContactName()));
            return false;
        }
        const int memberCount = members->Count();
        // Members that are null or cannot be mapped are left out without failing the call.
        // Messages from the mapping still collect in error.
        for (int i = 1; i <= memberCount; ++i)
            if (const IGWAddressBookEntryPtr member = members->Item(i))
                if (TAddressBookEntryPtr entry = FindAddressBookEntryInList(addressBookEntries, member, error))
                    groupMembers->Append(std::move(entry));
        return true;
    } catch (const std::exception &e) {
        return GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.GetGroupMembers"));
    }
}

// Searches the listed books in turn, skipping any whose name contains the marker below, for
// entries whose e-mail field equals Email. Returns the first non-empty value of the fax field.
// Book i of the list is read as GroupWise index i + 1.
bool TGroupWiseTransport::FindFaxnumber(const QString &Email, QString &FaxNumber, TErrorObject &error)
{
    FaxNumber.clear();
    try {
        QStringList *raw = nullptr;
        const bool listed = GetAddressBookList(raw, error);
        const std::unique_ptr<QStringList> books(raw);
        if (!listed)
            return false;
        const TGWFilter filter = TGWFilter::Field(GetGWLanguageString(66000), Email);
        const QString faxField = GetGWLanguageString(63000);
        for (int i = 0; i < books->size(); ++i) {
            if (books->at(i).contains(QLatin1String("Novell LDAP")))
                continue;
            // A book that cannot be opened gives null entries and is treated like a book without a
            // match.
            const IGWAddressBookEntriesPtr entries = GetAddressBookEntriesFromGW(i + 1, error);
            IGWAddressBookEntriesPtr found;
            try {
                // A failing search counts as no match for this book instead of ending the whole
                // search.
                found = entries ? entries->Find(filter) : nullptr;
            } catch (const std::exception &) {
                found.reset();
            }
            const int count = found ? found->Count() : 0;
            // A book without a match puts a message in the error and the search moves on. The call
            // still returns true with FaxNumber empty when no book yields a number, so an empty
            // FaxNumber, not the result, marks that nothing was found.
            if (count == 0) {
                error.SetErrorMessage(quotedName(206, Email));
                continue;
            }
            for (int j = 1; j <= count; ++j) {
                const IGWAddressBookEntryPtr entry = found->Item(j);
                if (!entry) {
                    error.SetErrorMessage(GetLanguageText(GroupWiseTexts::kEntryUnreadable));
                    continue;
                }
                QString value;
                // A failing field read counts as an empty value, and the next entry is tried.
                try {
                    const std::shared_ptr<IGWFields> fields = entry->Fields();
                    const IGWFieldPtr field = fields ? fields->ItemByName(faxField, 1) : nullptr;
                    value = field ? field->Value() : QString();
                } catch (const std::exception &) {
                    value.clear();
                }
                if (!value.isEmpty()) {
                    FaxNumber = value;
                    return true;
                }
            }
        }
        return true;
    } catch (const std::exception &e) {
        return GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.FindFaxnumber"));
    }
}
