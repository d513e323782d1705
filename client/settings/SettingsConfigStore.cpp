/*
 * Connects the settings window's IConfigStore calls to the program-wide settings and system
 * helpers. Each method forwards to a free function and keeps no state of its own; the "::" prefix
 * makes the call reach the global function rather than the member of the same name.
 */
#include "client/settings/SettingsConfigStore.h"

#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/Autostart.h"
#include "commons_clients/system/ShellExtensions.h"
#include "documents/capture/CaptureDocument.h"

#include <QCoreApplication>

QVariant TSettingsConfigStore::Read(TSettingKey key) { return ReadSetting(key); }

void TSettingsConfigStore::Write(TSettingKey key, const QVariant &value) { WriteSetting(key, value); }

bool TSettingsConfigStore::GetIsUseIni() { return ::GetIsUseIni(); }

bool TSettingsConfigStore::SetIsUseIni(bool value) { return ::SetIsUseIni(value); }

void TSettingsConfigStore::SetSelectedAddressBooks(const QString &mailboxAddress, const QString &listText)
{
    SetListOfSelectedAddressBooksValue(mailboxAddress, listText);
}

// Autostart is registered with the path of the executable that is running at the moment of the
// call.
void TSettingsConfigStore::RegisterAutostart() { ::RegisterAutostart(QCoreApplication::applicationFilePath()); }

void TSettingsConfigStore::UnregisterAutostart() { ::UnregisterAutostart(); }

namespace {

// The message sender installed or built beside the program.
QString senderProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-send"); }

} // namespace

// Both shell entries point at the sender program in the executable's own folder and cover the MIME
// types that capture documents convert. The context-menu switch drives the send-as-fax entry, and
// SetShellSendTo drives the open-with entry.
void TSettingsConfigStore::SetShellContextMenu(bool on)
{
    ShellExtensions::SetSendAsFax(on, senderProgram(), TCaptureDocument::ConvertedMimeTypes());
}

void TSettingsConfigStore::SetShellSendTo(bool on)
{
    ShellExtensions::SetOpenWith(on, senderProgram(), TCaptureDocument::ConvertedMimeTypes());
}
