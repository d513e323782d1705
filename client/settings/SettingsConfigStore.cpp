#include "client/settings/SettingsConfigStore.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/Autostart.h"

#include <QCoreApplication>

QVariant TSettingsConfigStore::Read(TSettingKey key) { return ReadSetting(key); }

void TSettingsConfigStore::Write(TSettingKey key, const QVariant &value) { WriteSetting(key, value); }

bool TSettingsConfigStore::GetIsUseIni() { return ::GetIsUseIni(); }

bool TSettingsConfigStore::SetIsUseIni(bool value) { return ::SetIsUseIni(value); }

void TSettingsConfigStore::SetSelectedAddressBooks(const QString &mailboxAddress, const QString &listText)
{
    SetListOfSelectedAddressBooksValue(mailboxAddress, listText);
}

void TSettingsConfigStore::RegisterAutostart() { ::RegisterAutostart(QCoreApplication::applicationFilePath()); }

void TSettingsConfigStore::UnregisterAutostart() { ::UnregisterAutostart(); }
