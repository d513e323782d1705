#pragma once

#include "client/core/ClientControllerServices.h"

// The program's controller services: the core ones plus its windows and boxes.
TClientControllerServices DefaultClientControllerServices();
