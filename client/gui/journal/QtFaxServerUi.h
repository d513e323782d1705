#pragma once

#include "client/faxserver/FaxServerUi.h"

// The real windows of the fax-server features: message boxes, the wait window, the desktop's
// default program.
IFaxServerUi &DefaultFaxServerUi();
