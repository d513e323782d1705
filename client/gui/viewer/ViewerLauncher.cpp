/*
 * Decides whether a compose request is for the viewer and opens the received fax it names.
 * OpenIncomingFax reads the mail through the controller's transport layer and converts it once
 * into the outgoing fax folder to prove it reads. It then deletes those attachment copies and
 * passes the GroupWise message to ShowViewerForm as a received fax.
 */
#include "client/gui/viewer/ViewerLauncher.h"

#include "client/core/ClientTransport.h"
#include "client/core/FaxClientController.h"
#include "client/gui/viewer/WViewerform.h"
#include "commons_clients/system/FolderHelpers.h"
#include "transports/core/AbstractTransportLayer.h"

#include <QFile>

namespace ViewerLauncher {

bool IsViewerRequest(const TComposeRequest &request)
{
    return request.kind == TComposeRequest::ViewFax && request.isIncomingFax;
}

bool OpenIncomingFax(TFaxClientController &controller, const TComposeRequest &request)
{
    IClientTransport *transport = controller.TransportLayer();
    TAbstractTransportLayer *layer = transport ? transport->Layer() : nullptr;
    if (!layer || request.messageId.isEmpty())
        return false;
    QVariant mail;
    TErrorObject error;
    bool blockBrowseFaxes = false;
    // blockBrowseFaxes is filled by GetMailById and becomes the viewer's block mode.
    if (!layer->GetMailById(request.messageId, request.messageParent, mail, error, blockBrowseFaxes))
        return false;
    const QString folder = GetOutgoingFaxFolder();
    if (folder.isEmpty())
        return false;
    TMailObject mailObject;
    if (!layer->ConvertMailToMailObject(mail, folder, mailObject, error))
        return false;
    // The viewer saves the attachments itself; these copies only proved that the message reads.
    for (const QString &file : mailObject.Attachments)
        QFile::remove(file);
    // messageParent serves as the viewer's account ID. outFax is false, so browsing lists received
    // faxes, and noBrowse is false.
    return ShowViewerForm(GroupWiseObjects::MessageOf(mail), request.messageParent, false, blockBrowseFaxes, false);
}

} // namespace ViewerLauncher
