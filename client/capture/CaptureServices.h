#pragma once

#include "client/capture/CaptureForms.h"
#include "client/core/ClientControllerServices.h"

#include <memory>

class TClientCapture;

// Plugs the fax printer, document conversion and the scan engine into the controller's services;
// the capture object is shared by them and returned for callers that need it.
std::shared_ptr<TClientCapture> AddCaptureServices(TClientControllerServices &services,
                                                   std::shared_ptr<ICaptureForms> forms);
