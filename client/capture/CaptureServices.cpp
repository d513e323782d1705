/*
 * Creates one capture object and binds it into the printer, scan-engine and conversion factories,
 * so every printer, engine and conversion they make works on that same object.
 */
#include "client/capture/CaptureServices.h"

#include "client/capture/CapturePrinter.h"
#include "client/capture/CaptureScanEngine.h"
#include "client/capture/ClientCapture.h"

std::shared_ptr<TClientCapture> AddCaptureServices(TClientControllerServices &services,
                                                   std::shared_ptr<ICaptureForms> forms)
{
    auto capture = std::make_shared<TClientCapture>(std::move(forms));
    // Each lambda copies the shared pointer, so the capture object lives as long as the services
    // keep these factories, not only as long as the returned pointer.
    services.CreatePrinter = [capture] { return std::unique_ptr<IClientPrinter>(new TCapturePrinter(capture)); };
    services.CreateScanEngine = [capture] {
        return std::unique_ptr<IClientScanEngine>(new TCaptureScanEngine(capture));
    };
    services.ConvertFile = [capture](TFaxClientController &controller, const QString &file, bool showMessages,
                                     bool tiffOnly, const QString &folder) {
        return capture->ConvertFile(controller, file, showMessages, tiffOnly, folder);
    };
    return capture;
}
