#pragma once

#include "client/core/ClientDialogs.h"
#include "commons_clients/records/ErrorObject.h"

#include <QString>

// What saving the settings asks of the rest of the program (the controller and its windows), so
// the order of those steps can be checked without them.
class IConfigController
{
public:
    virtual ~IConfigController() = default;

    virtual bool ComposeFormOpen() = 0;
    // A compose or a viewer window is open.
    virtual bool AnyFormOpen() = 0;
    // Another kind of account.
    virtual bool ChangeTransport(TErrorObject &error) = 0;
    // Other connection values of the same kind (user name, password, server): fax windows keep
    // working with the account.
    virtual bool RenewSignIn(TErrorObject &error) = 0;
    virtual void LoadDataForCache(bool cacheEnabled, qint64 intervalMs) = 0;
    virtual void ChangeCacheInterval(qint64 intervalMs) = 0;
    virtual bool PrinterInit(bool enableErrorMessages) = 0;
    // Loads the language and shows every open window in it.
    virtual void ApplyLanguage(const QString &language) = 0;
    virtual void SetSystemMenuShortcuts() = 0;
    virtual void ScanEngineInit() = 0;
    virtual void ShowMessage(const QString &text, const QString &caption, TClientMessageIcon icon) = 0;
};
