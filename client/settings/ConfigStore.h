#pragma once

#include "commons_clients/settings/SettingsCatalogue.h"

#include <QString>
#include <QVariant>

// Where the settings window reads and writes: the settings accessors in the program, a map in
// tests. Reads and writes follow the rules of the setting's catalogue row.
class IConfigStore
{
public:
    virtual ~IConfigStore() = default;

    virtual QVariant Read(TSettingKey key) = 0;
    virtual void Write(TSettingKey key, const QVariant &value) = 0;

    // The shared settings file switch ([Main] IsUseIni).
    virtual bool GetIsUseIni() = 0;
    virtual bool SetIsUseIni(bool value) = 0;

    // The address books chosen for name completion in one mailbox ("name;name;").
    virtual void SetSelectedAddressBooks(const QString &mailboxAddress, const QString &listText) = 0;

    // The Run entry of the program at log-on.
    virtual void RegisterAutostart() = 0;
    virtual void UnregisterAutostart() = 0;

    // The file manager's "Send as fax" action and the client under "Open with", for this user.
    virtual void SetShellContextMenu(bool on) = 0;
    virtual void SetShellSendTo(bool on) = 0;
};
