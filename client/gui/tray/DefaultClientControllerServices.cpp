#include "client/gui/tray/DefaultClientControllerServices.h"

#include "client/capture/CaptureServices.h"
#include "client/gui/capture/ComposeCaptureForms.h"
#include "client/gui/compose/ControllerComposeHost.h"
#include "client/gui/journal/JournalWindows.h"
#include "client/gui/journal/QtFaxServerUi.h"
#include "client/gui/tray/ProgramClientDialogs.h"
#include "client/gui/tray/WidgetFormCollection.h"
#include "client/gui/viewer/ViewerLauncher.h"

TClientControllerServices DefaultClientControllerServices()
{
    TClientControllerServices services = CoreClientControllerServices();
    services.OpenComposeForm = [](TFaxClientController &controller, const TComposeRequest &request) {
        if (ViewerLauncher::IsViewerRequest(request))
            return ViewerLauncher::OpenIncomingFax(controller, request);
        return TControllerComposeHost::OpenComposeForm(controller, request);
    };
    services.Dialogs = std::make_shared<TProgramClientDialogs>();
    // The real boxes live as long as the program; the holder does not free them.
    services.FaxServerUi = std::shared_ptr<IFaxServerUi>(&DefaultFaxServerUi(), [](IFaxServerUi *) {});
    services.CreateJournalWindows = [](const TFaxServerEnvironment &environment, IFaxServerUi &ui) {
        return std::unique_ptr<IClientJournalWindows>(std::make_unique<TJournalWindows>(environment, ui));
    };
    services.CreateFormCollection = [] {
        return std::unique_ptr<TFaxFormCollection>(std::make_unique<TWidgetFormCollection>());
    };
    AddCaptureServices(services, std::make_shared<TComposeCaptureForms>());
    return services;
}
