/*
 * Reads and writes an entry's fields through its TContactFields, by name or by id, answering the
 * caller's default when a field is absent. Group members are kept only for entries typed as
 * groups.
 */
#include "transports/addressbooks/AddressBookEntry.h"

QString TAddressBookEntry::GetFieldValue(const QString &fieldName, const QString &defaultValue) const
{
    const int i = fEntry.IndexOfName(fieldName);
    return i < 0 ? defaultValue : fEntry.fValues[i];
}

QString TAddressBookEntry::GetFieldValue(qint32 fieldID, const QString &defValue) const
{
    const int i = fEntry.IndexOfID(fieldID);
    return i < 0 ? defValue : fEntry.fValues[i];
}

qint32 TAddressBookEntry::GetFieldID(const QString &fieldName) const { return fEntry.GetFieldIDByName(fieldName); }

void TAddressBookEntry::SetFieldValue(const QString &fieldName, const QString &Value, qint32 id)
{
    const int i = fEntry.IndexOfName(fieldName);
    if (i >= 0)
        fEntry.fValues[i] = Value;
    else
        fEntry.Add(fieldName, Value, id);
}

// The new member's index is the list size less one, so the first member gets 0.
int TAddressBookEntry::AddGroupMember(const TAddressBookEntryPtr &member)
{
    if (fEntryType != etGroup)
        return -1;
    fGroupMembers.append(member);
    return int(fGroupMembers.size()) - 1;
}

void TAddressBookEntry::LoadGroupMembers(const TAddressBookEntryList &members) { fGroupMembers = members; }

// Fields are cleared and re-added one by one through SetFieldValue, keeping each source field's
// id. Copying onto itself returns early, since clearing would wipe the source.
void TAddressBookEntry::Assign(const TAddressBookEntry &entry)
{
    if (&entry == this)
        return;
    fEntryType = entry.fEntryType;
    fGroupMembers = entry.fGroupMembers;
    fEntry.Clear();
    for (int i = 0; i < entry.fEntry.Count(); ++i)
        SetFieldValue(entry.fEntry.fNames[i], entry.fEntry.fValues[i], entry.fEntry.fIDs[i]);
}

TAddressBookEntryPtr TAddressBookEntry::GetGroupEntry(int Index) const
{
    // Non-groups and out-of-range indexes answer nullptr.
    if (fEntryType != etGroup || Index < 0 || Index >= fGroupMembers.size())
        return nullptr;
    return fGroupMembers[Index];
}
