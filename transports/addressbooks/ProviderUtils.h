#pragma once

#include "commons_clients/records/SharedTypes.h"

// Which provider field ids carry the primary, business and home fax number; -1 when none.
class TProviderUtils
{
public:
    static qint32 GetFaxField(TTypeOfConnection connectionType);
    static qint32 GetOfficeFaxField(TTypeOfConnection connectionType);
    static qint32 GetHomeFaxField(TTypeOfConnection connectionType);
};
