#pragma once

#include "client/core/FaxClientController.h"

#include <utility>

// Owns the global controller `fcc` for a scope: created at construction, deleted and cleared at
// the end of the scope, also when an exception leaves it.
class TGlobalControllerOwner
{
public:
    explicit TGlobalControllerOwner(const TClientControllerServices &services)
    {
        fcc = new TFaxClientController(services);
    }
    ~TGlobalControllerOwner() { delete std::exchange(fcc, nullptr); }
    TGlobalControllerOwner(const TGlobalControllerOwner &) = delete;
    TGlobalControllerOwner &operator=(const TGlobalControllerOwner &) = delete;
};
