#pragma once

#include "transports/addressbooks/AddressBookEntry.h"

// The entries of one address book, as a transport or the cache hands them over.
class TAddressBookEntries
{
public:
    TAddressBookEntries() = default;
    explicit TAddressBookEntries(TAddressBookEntryList entries) : fEntries(std::move(entries)) {}

    void Clear() { fEntries.clear(); }
    // Drops the earlier entries and takes these.
    void LoadList(TAddressBookEntryList addressBookEntries) { fEntries = std::move(addressBookEntries); }
    int Count() const { return int(fEntries.size()); }
    TAddressBookEntryPtr Get(int Index) const;
    void Delete(int index);
    void Append(TAddressBookEntryPtr entry) { fEntries.append(std::move(entry)); }
    int FindByDisplayName(const QString &displayName) const;
    int FindByEmail(const QString &email) const;
    const TAddressBookEntryList &Entries() const { return fEntries; }

private:
    TAddressBookEntryList fEntries;
};
