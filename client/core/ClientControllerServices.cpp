/*
 * Builds the controller's services with only the settings, folders, folder removal, transport
 * factory and server version lookup filled in. The dialogs, printer, scan engine, conversion,
 * windows and program version stay empty for the caller to add.
 */
#include "client/core/ClientControllerServices.h"

#include "commons_clients/system/FolderHelpers.h"

#include "client/core/TransportLayerAdapter.h"
#include "client/faxserver/FaxTCPClient.h"
#include "commons_clients/settings/Settings.h"
#include "platform/system/UserFolders.h"

#include <QDir>

TClientControllerServices CoreClientControllerServices()
{
    TClientControllerServices services;
    services.GetFaxserver = [] { return GetFaxserver(); };
    services.GetIsIP = [] { return GetIsIP(); };
    services.GetSplash = [] { return GetSplash(); };
    services.SetSendQualitaet = [](int value) { SetSendQualitaet(value); };
    services.GetWorkTempFolder = [] { return GetWorkTempFolder(); };
    services.GetTemplatesFolder = [] { return GetTemplatesFolder(); };
    // Deletes the folder with everything in it and returns true only when all of it was removed.
    services.DeleteFolder = [](const QString &folder) { return QDir(folder).removeRecursively(); };
    services.TransportFactory = std::make_shared<TTransportLayerFactoryAdapter>();
    // The server address and port are read from the settings each time this is called, not when
    // the services are built.
    services.GetMinClientVersion = [](QString &minimumVersion) {
        return TFaxTCPClient::GetMinClientVersionFromServer(minimumVersion, GetServerIP(), GetServerPort());
    };
    return services;
}
