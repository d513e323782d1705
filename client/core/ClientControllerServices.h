#pragma once

#include "client/core/ClientDialogs.h"
#include "client/core/ClientJournalWindows.h"
#include "client/core/ClientPrinter.h"
#include "client/core/ClientTransport.h"
#include "client/core/FaxFormCollection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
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

// Everything the controller reaches outside itself: settings, folders, helpers, the transport
// factory, the printer, the scan engine, the windows it opens. CoreClientControllerServices()
// wires settings, folders, helpers and the transport factory; DefaultClientControllerServices()
// (client/gui/tray) adds the program's windows. Tests replace single members.
struct TClientControllerServices
{
    // Settings.
    std::function<QString()> GetFaxserver;
    std::function<bool()> GetIsIP;
    std::function<QString()> GetLanguage;
    std::function<bool()> GetAutostart;
    std::function<bool()> GetSplash;
    std::function<bool()> GetScanEngineEnabled;
    std::function<QString()> GetScanDir;
    std::function<QString()> GetErrorDir;
    std::function<int()> GetAccountType;
    std::function<void(const QString &)> SetQuorvaneClientPath;
    std::function<void(int)> SetSendQualitaet;

    // Folders and helpers.
    std::function<QString()> GetWorkTempFolder;
    std::function<QString()> GetTemplatesFolder;
    std::function<QString()> ProgramFolder;
    // 1 and the date-time for a readable delay text, else -1.
    std::function<int(const QString &, QDateTime &)> ParseDateTimeText;
    std::function<QStringList(const QString &delimiters, const QString &text)> SplitFromRight;
    std::function<QString()> GetWordVersion;
    std::function<void(const QString &programPath)> RegisterAutostart;
    std::function<void()> UnregisterAutostart;
    std::function<bool(const QString &folder)> DeleteFolder;

    // Collaborators.
    std::shared_ptr<IClientDialogs> Dialogs;
    std::shared_ptr<IClientTransportFactory> TransportFactory;
    std::function<std::unique_ptr<IClientPrinter>()> CreatePrinter;
    std::function<std::unique_ptr<IClientScanEngine>()> CreateScanEngine;

    // Document conversion of captured jobs: the path of the fax TIFF made from the file, or empty.
    std::function<QString(TFaxClientController &, const QString &file, bool showMessages)> ConvertFile;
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
