#pragma once

// Why address-book entries are asked for.
enum TGetAddressBookEntriesType { rtCacheCheck = 1, rtPicker = 2, rtFullLoad = 3 };

enum TAddressBookType { abtUnknown, abtPersonal, abtSystem };

// Owning list of address-book entries and its entry type come with the address-book module.
class TAddressBookEntry;
class TAddressBookEntries;
