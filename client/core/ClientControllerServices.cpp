#include "client/core/ClientControllerServices.h"

#include "commons_clients/system/Autostart.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/system/SystemHelpers.h"
#include "commons_clients/texts/TextHelpers.h"

#include "client/core/TransportLayerAdapter.h"
#include "client/faxserver/FaxTCPClient.h"
#include "commons_clients/settings/Settings.h"
#include "platform/system/UserFolders.h"

#include <QCoreApplication>
#include <QDir>

TClientControllerServices CoreClientControllerServices()
{
    TClientControllerServices services;
    services.GetFaxserver = [] { return GetFaxserver(); };
    services.GetIsIP = [] { return GetIsIP(); };
    services.GetLanguage = [] { return GetLanguage(); };
    services.GetAutostart = [] { return GetAutostart(); };
    services.RegisterAutostart = [](const QString &programPath) { RegisterAutostartAtStart(programPath); };
    services.UnregisterAutostart = [] { UnregisterAutostart(); };
    services.GetSplash = [] { return GetSplash(); };
    services.GetScanEngineEnabled = [] { return GetScanEngineEnabled(); };
    services.GetScanDir = [] { return GetScanDir(); };
    services.GetErrorDir = [] { return GetErrorDir(); };
    services.GetAccountType = [] { return int(GetAccountType()); };
    services.SetQuorvaneClientPath = [](const QString &path) { SetQuorvaneClientPath(path); };
    services.SetSendQualitaet = [](int value) { SetSendQualitaet(value); };
    services.GetWorkTempFolder = [] { return GetWorkTempFolder(); };
    services.GetTemplatesFolder = [] { return GetTemplatesFolder(); };
    services.ProgramFolder = [] { return QCoreApplication::applicationDirPath(); };
    services.ParseDateTimeText = [](const QString &text, QDateTime &value) { return ParseDateTimeText(text, value); };
    services.SplitFromRight = [](const QString &delimiters, const QString &text) {
        return SplitFromRight(delimiters, text);
    };
    services.GetWordVersion = [] { return GetWordVersion(); };
    services.DeleteFolder = [](const QString &folder) { return QDir(folder).removeRecursively(); };
    services.TransportFactory = std::make_shared<TTransportLayerFactoryAdapter>();
    services.GetMinClientVersion = [](QString &minimumVersion) {
        return TFaxTCPClient::GetMinClientVersionFromServer(minimumVersion, GetServerIP(), GetServerPort());
    };
    return services;
}
