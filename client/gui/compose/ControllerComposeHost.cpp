/*
 * Adapts the fax client controller, the main window hooks and the job queue to the IComposeHost
 * interface that a compose form talks through, and opens compose forms on request. Most members
 * forward straight to the controller or to TMainWindowHooks, while the two print paths wrap the
 * controller's file conversion in a nested wait on the job queue. OpenComposeForm creates one host
 * per form, registers the form in the controller's form collection, fills it according to the
 * request's kind, and shows it through showWhenFree, which holds the window back while a popup
 * menu is open. Each host is deleted from its form's destroyed signal, so the two go together.
 */
#include "client/gui/compose/ControllerComposeHost.h"

#include "client/core/ClientTransport.h"
#include "client/core/FaxClientController.h"
#include "client/core/MainWindowHooks.h"
#include "client/gui/compose/FaxForm.h"
#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/system/JobQueue.h"
#include "transports/core/AbstractTransportLayer.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>

#include <exception>

namespace {

// Show alone can leave an already open window behind others; raise and activateWindow put it on
// top of the stack and give it the keyboard focus.
void showInFront(QWidget *form)
{
    form->show();
    form->raise();
    form->activateWindow();
}

// Nothing opens once the program quits. While the user has a menu open (the tray's), the window
// comes once the menu has closed: shown now, it would close the menu under the user's click, a
// click on Quit too.
void showWhenFree(QWidget *form)
{
    if (EventServingWait::Cancelled())
        return;
    // Only a QMenu popup holds the window back; any other kind of active popup, or none at all,
    // gets the window shown at once.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu) {
        showInFront(form);
        return;
    }
    // Queued: after the click that closed the menu has been carried out.
    QObject::connect(
        menu, &QMenu::aboutToHide, form,
        [form = QPointer<QWidget>(form)] {
            // The QPointer turns null if the form was destroyed while the menu stayed open, and
            // the quit check runs again because it may have begun meanwhile; SingleShotConnection
            // drops the connection after its first call, so later hides of the same menu show
            // nothing.
            if (form && !EventServingWait::Cancelled())
                showInFront(form);
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

} // namespace

// Plain forwarders: the template and enclosure lists and their default IDs come from the
// controller, and the new-action lock from the main window hooks.
bool TControllerComposeHost::LoadTemplates(bool showMessages) { return m_controller.LoadTemplates(showMessages); }
const TTemplateList &TControllerComposeHost::TemplatesList() const { return m_controller.TemplatesList(); }
const TTemplateList &TControllerComposeHost::EnclosuresList() const { return m_controller.EnclosuresList(); }
int TControllerComposeHost::DefaultTemplatesID() const { return m_controller.DefaultTemplatesID(); }
int TControllerComposeHost::DefaultEnclosuresID() const { return m_controller.DefaultEnclosuresID(); }
void TControllerComposeHost::AcquireNewActionLock() { TMainWindowHooks::AcquireNewActionLock(); }
void TControllerComposeHost::ReleaseNewActionLock() { TMainWindowHooks::ReleaseNewActionLock(); }

void TControllerComposeHost::ShowBalloon(const QString &title, const QString &text, bool error)
{
    TMainWindowHooks::ShowBalloon(title, text, error);
}

// Counts the forms other than the given one: with 3 forms in the collection, this one included, it
// gives 3 - 1 = 2; a form not yet in the collection subtracts nothing, so the whole count comes
// back.
int TControllerComposeHost::OtherFaxFormCount(const QWidget *form) const
{
    const TFaxFormCollection &forms = m_controller.FormCollection();
    return forms.FaxFormsCount() - (forms.IndexOfFaxForm(form) >= 0 ? 1 : 0);
}

// A form that is not in the collection is ignored; otherwise it is removed by its index.
void TControllerComposeHost::FaxFormClosed(QWidget *form)
{
    TFaxFormCollection &forms = m_controller.FormCollection();
    const int index = forms.IndexOfFaxForm(form);
    if (index >= 0)
        forms.DeleteFaxForm(index);
}

void TControllerComposeHost::AcquireTransportUse() { m_controller.AcquireTransportUse(); }
void TControllerComposeHost::ReleaseTransportUse() { m_controller.ReleaseTransportUse(); }

void TControllerComposeHost::ShowConfigForm() { m_controller.ShowConfigForm(); }
// A shutting-down client is reported through the controller's Destroyed flag.
bool TControllerComposeHost::ClientShuttingDown() const { return m_controller.Destroyed(); }
QString TControllerComposeHost::WorkFolder() const { return GetWorkTempFolder(); }
bool TControllerComposeHost::TiffSupport() const { return m_controller.TiffSupport(); }

// Reloads the controller's extensions before reading the list, whereas ExtensionsList only reads
// what is already loaded.
QStringList TControllerComposeHost::LoadExtensions()
{
    m_controller.LoadExtensions();
    return m_controller.ExtensionsList();
}

QStringList TControllerComposeHost::ExtensionsList() const { return m_controller.ExtensionsList(); }

// Success means the nested wait returned a non-empty string; an empty result gives false.
bool TControllerComposeHost::PrintDocument(const QString &file, bool showMessages)
{
    // The window waits for its own print as for a modal box; a job's step goes on as its part.
    return !TJobQueue::Instance()
                .WaitNested(QStringLiteral("print of a fax window"), m_controller.ConvertFile(file, showMessages))
                .isEmpty();
}

// Same wait as PrintDocument, but with messages off and the conversion's third argument set; the
// resulting string is handed to the caller as it is.
QString TControllerComposeHost::RenderDocument(const QString &file)
{
    // the pages come back to the caller, not into a form
    return TJobQueue::Instance().WaitNested(QStringLiteral("print of a fax window"),
                                            m_controller.ConvertFile(file, false, true));
}

// Adds a trailing slash unless the folder is empty or already ends in one: "/a/b" becomes "/a/b/",
// "/a/b/" stays, and an empty result stays empty instead of turning into "/".
QString TControllerComposeHost::TemplatesFolder() const
{
    const QString folder = GetTemplatesFolder();
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Same slash handling as TemplatesFolder.
QString TControllerComposeHost::OutgoingFaxFolder() const
{
    const QString folder = GetOutgoingFaxFolder();
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool TControllerComposeHost::OpenComposeForm(TFaxClientController &controller, const TComposeRequest &request)
{
    // Only outgoing faxes are viewed here: a ViewFax request for an incoming fax reaches the false
    // return below, as does every kind other than NewFax and NewFaxToSender.
    const bool view = request.kind == TComposeRequest::ViewFax && !request.isIncomingFax;
    if (request.kind != TComposeRequest::NewFax && request.kind != TComposeRequest::NewFaxToSender && !view)
        return false;
    IClientTransport *transport = controller.TransportLayer();
    // The layer stays null without a transport; a view request then fails below, while the new-fax
    // paths pass the null layer on to the form.
    TAbstractTransportLayer *layer = transport ? transport->Layer() : nullptr;
    TMailObject mail;
    // For a view the mail is fetched and converted before any form exists, so a failed lookup or
    // conversion returns false without creating a window.
    if (view) {
        QVariant message;
        TErrorObject error;
        bool blockBrowseFaxes = false;
        if (!layer || !layer->GetMailById(request.messageId, request.messageParent, message, error, blockBrowseFaxes) ||
            !layer->ConvertMailToMailObject(message, GetOutgoingFaxFolder(), mail, error))
            return false;
    }
    // The host lives as long as its form.
    auto *host = new TControllerComposeHost(controller);
    // The form keeps a reference to the host, so the host lives on the heap and is deleted only by
    // the destroyed connection below.
    auto *form = new TFaxForm(*host);
    QObject::connect(form, &QObject::destroyed, [host] { delete host; });
    // Registered right after construction; during the constructor's window placement the form is
    // not yet in the collection, which OtherFaxFormCount allows for.
    controller.FormCollection().AddFaxForm(form);
    bool result = true;
    if (view) {
        // A view without forceSave counts as sent, which stops UpdateFormState from marking it
        // modified or enabling send and save.
        form->SetFaxWasSent(!request.forceSave);
        // A std::exception while filling is swallowed, so the window is still shown and true is
        // returned.
        try {
            form->ViewFax(layer, request.messageParent, mail, request.forceSave, request.showFaxStatus);
        } catch (const std::exception &) {
            // the form is shown as far as it was filled
        }
    } else if (request.kind == TComposeRequest::NewFax) {
        // Only the NewFax path can report failure: its result is whether the host loaded the
        // template lists.
        result = form->NewFax(layer, true, true);
    } else {
        form->NewFaxToSender(layer, request.senderEmail, request.senderName);
    }
    // True is returned even when the window waits for a menu to close or is not shown because the
    // program is quitting.
    showWhenFree(form);
    return result;
}

void TControllerComposeHost::ShowSentFaxInViewer(const QVariant &mail, const QString &accountId)
{
    // The viewer service is optional; when it is not set the request is dropped without a message.
    if (m_controller.Services().ShowSentFaxInViewer)
        m_controller.Services().ShowSentFaxInViewer(mail, accountId);
}
