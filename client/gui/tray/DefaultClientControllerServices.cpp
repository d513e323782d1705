/*
 * Assembles the program's controller services: it takes the core set and then fills its hooks with
 * the GUI's windows, boxes and forms. Each hook is a lambda or function that the controller calls
 * later; the returned value holds them all, and nothing runs here. The fax server boxes are handed
 * over without ownership, while the dialogs, journal windows, form collection and capture forms
 * are newly made objects.
 */
#include "client/gui/tray/DefaultClientControllerServices.h"

#include "client/capture/CaptureServices.h"
#include "client/gui/capture/ComposeCaptureForms.h"
#include "client/gui/compose/ControllerComposeHost.h"
#include "client/gui/compose/FaxForm.h"
#include "client/gui/journal/JournalWindows.h"
#include "client/gui/journal/QtFaxServerUi.h"
#include "client/gui/settings/ConfigForm.h"
#include "client/gui/tray/FaxClientForm.h"
#include "client/gui/tray/ProgramClientDialogs.h"
#include "client/gui/tray/WidgetFormCollection.h"
#include "client/gui/viewer/ViewerLauncher.h"
#include "client/gui/viewer/WViewerform.h"

#include <QApplication>

TClientControllerServices DefaultClientControllerServices()
{
    TClientControllerServices services = CoreClientControllerServices();
    services.OpenComposeForm = [](TFaxClientController &controller, const TComposeRequest &request) {
        // A request the viewer launcher recognises opens the incoming fax in the viewer; every
        // other request opens a compose form.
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
    services.ShowSentFaxInViewer = [](const QVariant &mail, const QString &accountId) {
        ShowViewerForm(GroupWiseObjects::MessageOf(mail), accountId, true, false, false);
    };
    services.OpenConfigForm = TConfigForm::OpenForController;
    services.CloseConfigForm = TConfigForm::DestroyInstance;
    services.DesignLanguageWindows = [](TFaxClientController &) {
        // Each open top-level window whose type matches one of the four forms redraws its texts in
        // the current language; windows of other types are skipped.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *main = qobject_cast<TFaxClientForm *>(window))
                main->Design();
            else if (auto *config = qobject_cast<TConfigForm *>(window))
                config->DesignLanguage();
            else if (auto *compose = qobject_cast<TFaxForm *>(window))
                compose->DesignLanguage();
            else if (auto *viewer = qobject_cast<TWViewerform *>(window))
                viewer->Design();
        }
    };
    services.ProgramVersion = [] {
        QStringList parts = QStringLiteral(QV_PROJECT_VERSION).split(QLatin1Char('.'));
        while (parts.size() < 4)
            parts << QStringLiteral("0");
        return parts.mid(0, 4).join(QLatin1Char('.'));
    };
    return services;
}
