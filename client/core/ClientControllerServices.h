#pragma once

#include "commons_clients/system/JobTask.h"

#include "client/core/ClientDialogs.h"
#include "client/core/ClientJournalWindows.h"
#include "client/core/ClientPrinter.h"
#include "client/core/ClientTransport.h"
#include "client/core/FaxFormCollection.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class IFaxServerUi;
struct TFaxServerEnvironment;
class TFaxClientController;

// Which compose or viewer window an operation of the controller asks for, with its values.
struct TComposeRequest
{
    enum Kind { NewFax, NewFaxToSender, SendMessageAsFax, ViewFax };
    explicit TComposeRequest(Kind requestKind = NewFax) : kind(requestKind) {}
    Kind kind;
    QString senderEmail;
    QString senderName;
    QString messageId;
    QString messageParent;
    bool isIncomingFax = false;
    bool forceSave = false;
    bool showFaxStatus = false;
};

// The seams of the controller: what tests or the program's windows put in its place. Folders,
// dialogs, factories (transport, printer, scan engine, journals, forms), the windows it opens, and
// the few settings and server values tests set. Other settings and helpers the controller calls
// directly. CoreClientControllerServices() wires folders, settings and the transport factory;
// DefaultClientControllerServices() (client/gui/tray) adds the program's windows. Tests replace
// single members.
struct TClientControllerServices
{
    // Settings that tests set.
    std::function<QString()> GetFaxserver;
    std::function<bool()> GetIsIP;
    std::function<bool()> GetSplash;
    std::function<void(int)> SetSendQualitaet;

    // Folders.
    std::function<QString()> GetWorkTempFolder;
    std::function<QString()> GetTemplatesFolder;
    std::function<bool(const QString &folder)> DeleteFolder;

    // Collaborators.
    std::shared_ptr<IClientDialogs> Dialogs;
    std::shared_ptr<IClientTransportFactory> TransportFactory;
    std::function<std::unique_ptr<IClientPrinter>()> CreatePrinter;
    std::function<std::unique_ptr<IClientScanEngine>()> CreateScanEngine;

    // Document conversion of captured jobs: the path of the fax TIFF made from the file, or empty
    // (TFaxClientController::ConvertFile).
    std::function<TJobTask<QString>(TFaxClientController &, const QString &file, bool showMessages, bool tiffOnly,
                                    const QString &folder)>
        ConvertFile;
    // Boxes and windows of the fax-server features (templates, journals); null: none are shown.
    std::shared_ptr<IFaxServerUi> FaxServerUi;
    // The journal windows over the controller's fax-server environment; null: no journals.
    std::function<std::unique_ptr<IClientJournalWindows>(const TFaxServerEnvironment &, IFaxServerUi &)>
        CreateJournalWindows;
    // The form collection; null: one that closes forms through their "close" slot.
    std::function<std::unique_ptr<TFaxFormCollection>()> CreateFormCollection;
    // Windows the controller opens; each returns false when that window is not available.
    std::function<bool(TFaxClientController &, const TComposeRequest &)> OpenComposeForm;
    std::function<bool(TFaxClientController &)> OpenConfigForm;
    // Closes and frees the settings window when there is one (the controller ends).
    std::function<void()> CloseConfigForm;
    // Shows a stored GroupWise message (the transport's mail value) in the fax viewer as a sent fax.
    std::function<void(const QVariant &mail, const QString &accountId)> ShowSentFaxInViewer;
    // Shows the texts of the current language on every open window (main window, settings,
    // compose and viewer windows); the journals are reached through CreateJournalWindows.
    std::function<void(TFaxClientController &)> DesignLanguageWindows;

    // The fax server's minimum client version (false when it cannot be asked) and this program's
    // version "major.minor.release.build" (empty when unknown).
    std::function<bool(QString &minimumVersion)> GetMinClientVersion;
    std::function<QString()> ProgramVersion;
};

TClientControllerServices CoreClientControllerServices();
