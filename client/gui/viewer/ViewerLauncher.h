#pragma once

struct TComposeRequest;
class TFaxClientController;

// Opens the fax viewer for the controller's "view fax" request of a received fax.
namespace ViewerLauncher {

// True when the request is one the viewer takes (a received fax).
bool IsViewerRequest(const TComposeRequest &request);
// Reads the message through the controller's transport and shows it; a message that cannot be
// read or converted opens nothing and shows nothing.
bool OpenIncomingFax(TFaxClientController &controller, const TComposeRequest &request);

} // namespace ViewerLauncher
