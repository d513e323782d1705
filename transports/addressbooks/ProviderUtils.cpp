/*
 * Maps a connection type to the provider field id that carries a fax number. GroupWise gets its
 * tag constant, GMail and Exchange share small fixed ids, and every other type gets -1. The three
 * getters differ only in the pair they pass.
 */
#include "transports/addressbooks/ProviderUtils.h"

namespace {

// GroupWise names its address-book fields by the MAPI property tags of the fax numbers.
constexpr qint32 kGroupWisePrimaryFax = 0x3A23001E;
constexpr qint32 kGroupWiseBusinessFax = 0x3A24001E;
constexpr qint32 kGroupWiseHomeFax = 0x3A25001E;

// Any connection type not listed falls to the default and yields -1.
qint32 pick(TTypeOfConnection type, qint32 groupWise, qint32 other)
{
    switch (type) {
    case GWConnection:
        return groupWise;
    case GMailConnection:
    case ExchangeConnection:
        return other;
    default:
        return -1;
    }
}

} // namespace

qint32 TProviderUtils::GetFaxField(TTypeOfConnection connectionType)
{
    return pick(connectionType, kGroupWisePrimaryFax, 3);
}

qint32 TProviderUtils::GetOfficeFaxField(TTypeOfConnection connectionType)
{
    return pick(connectionType, kGroupWiseBusinessFax, 4);
}

qint32 TProviderUtils::GetHomeFaxField(TTypeOfConnection connectionType)
{
    return pick(connectionType, kGroupWiseHomeFax, 5);
}
