/*
 * Gives index access and case-insensitive searches over the list of shared entry pointers. An
 * index out of range makes Get answer nullptr and Delete do nothing, and each search answers the
 * first matching index or -1.
 */
#include "transports/addressbooks/AddressBookEntries.h"

TAddressBookEntryPtr TAddressBookEntries::Get(int Index) const
{
    return Index >= 0 && Index < fEntries.size() ? fEntries[Index] : nullptr;
}

void TAddressBookEntries::Delete(int index)
{
    if (index >= 0 && index < fEntries.size())
        fEntries.removeAt(index);
}

int TAddressBookEntries::FindByDisplayName(const QString &displayName) const
{
    for (int i = 0; i < fEntries.size(); ++i)
        if (fEntries[i]->ContactName().compare(displayName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TAddressBookEntries::FindByEmail(const QString &email) const
{
    for (int i = 0; i < fEntries.size(); ++i)
        if (fEntries[i]->Email().compare(email, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
