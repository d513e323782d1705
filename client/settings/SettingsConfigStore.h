#pragma once

#include "client/settings/ConfigStore.h"

// The settings window's store over the program's settings (registry files and shared INI file).
class TSettingsConfigStore : public IConfigStore
{
public:
    QVariant Read(TSettingKey key) override;
    void Write(TSettingKey key, const QVariant &value) override;
    bool GetIsUseIni() override;
    bool SetIsUseIni(bool value) override;
    void SetSelectedAddressBooks(const QString &mailboxAddress, const QString &listText) override;
    void RegisterAutostart() override;
    void UnregisterAutostart() override;
    void SetShellContextMenu(bool on) override;
    void SetShellSendTo(bool on) override;
};
