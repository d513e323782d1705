/*
 * Declares the table of all settings and the row type built from it. QV_SETTINGS_CATALOGUE is
 * expanded by several X macros: here into TSettingKey, in Settings.cpp into TSettingInfo rows and
 * the Get/Set bodies, and in Settings.h into their declarations. All expansions walk the same list
 * in the same order, so key k, row k and the k-th accessor belong together. Adding, removing or
 * reordering a row renumbers every key after it, so a key's number is only meaningful within one
 * build.
 */
#pragma once

#include "commons_clients/settings/SettingsStore.h"

#include <QList>
#include <QVariant>

// Every setting of the program in one table: section, name, type, default, store class and
// which accessors exist. Settings.h turns each row into its Get<Name>/Set<Name> functions.
//
// Store classes:
//   Ini               shared settings file while it is in use, else the registry
//   IniFolder         Ini, and a value that is one %VAR% macro is expanded on reading
//   IniLockedFalse    Ini, but reads False while NoRightsToChangePrintersSettings is on
//   IniFolderLockedReg IniFolder, but registry only while NoRightsToChangePrintersSettings is on
//   Reg               registry only
//   RegFolder         Reg with the folder expansion
//   Machine           only the machine value or the default; no user value is read or created
//   Scrambled         secret store, else scrambled in the user's registry file
//   Token             secret store, else as plain text in the user's registry file
// Access: GetSet, Get (no setter), Set (no getter).
#define QV_SETTINGS_CATALOGUE(X)                                                                                       \
    X(Main, Faxserver, Str, "", Ini, GetSet)                                                                           \
    X(Main, Faxprinter, Str, "", Ini, GetSet)                                                                          \
    X(Main, FaxBodyTextStyle, Int, 0, Ini, GetSet)                                                                     \
    X(Main, IsIP, Bool, false, Ini, GetSet)                                                                            \
    X(Main, ServerIP, Str, "", Ini, GetSet)                                                                            \
    X(Main, ServerPort, Int, 13000, Ini, GetSet)                                                                       \
    X(Main, SharedFolder, Str, "", IniFolder, GetSet)                                                                  \
    X(Main, IsUseSystemTemp, Bool, true, IniLockedFalse, GetSet)                                                       \
    X(Main, TempFolder, Str, "", IniFolderLockedReg, GetSet)                                                           \
    X(Main, SendQualitaet, Int, 1, Ini, GetSet)                                                                        \
    X(Main, CanEditSenderInfo, Bool, true, Ini, GetSet)                                                                \
    X(Main, PrinterType, Int, 2, Ini, GetSet)                                                                          \
    X(Main, PrinterDitherings, Int, 5, Ini, GetSet)                                                                    \
    X(Main, PDFCreatorPrinterDitherings, Int, 5, Ini, GetSet)                                                          \
    X(Main, PrinterPageOrientation, Int, 1, Ini, Get)                                                                  \
    X(Main, PrinterPageSize, Int, 9, Ini, Get)                                                                         \
    X(Main, SetupPrinterType, Int, 0, Machine, Get)                                                                    \
    X(Main, NoRightsToChangePrintersSettings, Bool, false, Reg, Get)                                                   \
    X(Main, NewFaxOption, Int, 0, Reg, GetSet)                                                                         \
    X(Main, ShortcutContextMenu, Bool, true, Reg, GetSet)                                                              \
    X(Main, ShortcutSendTo, Bool, false, Reg, GetSet)                                                                  \
    X(Main, ScanEngineEnabled, Bool, false, Reg, GetSet)                                                               \
    X(Main, ScanDir, Str, "", RegFolder, GetSet)                                                                       \
    X(Main, ErrorDir, Str, "", RegFolder, GetSet)                                                                      \
    X(Main, MaxDocumentSizeMB, Int, 256, Reg, GetSet)                                                                  \
    X(Main, MaxTemplateCount, Int, 1000, Reg, GetSet)                                                                  \
    X(Main, MaxTemplatesTotalMB, Int, 1024, Reg, GetSet)                                                               \
    X(Main, AccountType, Int, 0, Reg, GetSet)                                                                          \
    X(Main, GMailLogin, Str, "", Scrambled, GetSet)                                                                    \
    X(Main, GMailRefreshToken, Str, "", Token, GetSet)                                                                 \
    X(Main, ExchangeIsOffice365, Bool, false, Reg, GetSet)                                                             \
    X(Main, ExchangeLogin, Str, "", Scrambled, GetSet)                                                                 \
    X(Main, ExchangePassword, Str, "", Scrambled, GetSet)                                                              \
    X(Main, ExchangeRefreshToken, Str, "", Token, GetSet)                                                              \
    X(Main, ExchangeUrl, Str, "", Reg, GetSet)                                                                         \
    X(Main, ExchangeCaFile, Str, "", Reg, GetSet)                                                                      \
    X(Main, ExpandSenderInfo, Bool, false, Reg, GetSet)                                                                \
    X(Main, ProxyEnabled, Bool, false, Reg, GetSet)                                                                    \
    X(Main, ProxyHost, Str, "", Reg, GetSet)                                                                           \
    X(Main, ProxyPort, Str, "", Reg, GetSet)                                                                           \
    X(Main, ProxyLogin, Str, "", Scrambled, GetSet)                                                                    \
    X(Main, ProxyPassword, Str, "", Scrambled, GetSet)                                                                 \
    X(Main, UseProxyUsers, Bool, false, Reg, GetSet)                                                                   \
    X(Main, CacheEnabled, Bool, false, Reg, GetSet)                                                                    \
    X(Main, CacheInterval, Int, 7, Reg, GetSet)                                                                        \
    X(Main, ListOfSelectedGWBooks, Str, "", Reg, Get)                                                                  \
    X(Main, ListOfSelectedGmailBooks, Str, "", Reg, Get)                                                               \
    X(Main, ListOfSelectedExchangeBooks, Str, "", Reg, Get)                                                            \
    X(Main, Language, Str, "English", Reg, GetSet)                                                                     \
    X(Main, Autostart, Bool, true, Reg, GetSet)                                                                        \
    X(Main, StartWithGroupWise, Bool, false, Reg, GetSet)                                                              \
    X(Main, CloseWithGroupWise, Bool, false, Reg, GetSet)                                                              \
    X(Main, SendStatusMailWhenOK, Bool, false, Reg, GetSet)                                                            \
    X(Main, SendStatusMailWhenOK_PDF, Bool, true, Reg, GetSet)                                                         \
    X(Main, SendStatusMailWhenError, Bool, true, Reg, GetSet)                                                          \
    X(Main, DefaultTemplateClient, Int, -5, Reg, GetSet)                                                               \
    X(Main, DefaultEnclosuTemplate, Int, -4, Reg, GetSet)                                                              \
    X(Main, SenderName, Str, "", Reg, GetSet)                                                                          \
    X(Main, SenderCompany, Str, "", Reg, GetSet)                                                                       \
    X(Main, SenderTelephone, Str, "", Reg, GetSet)                                                                     \
    X(Main, SenderFax, Str, "", Reg, GetSet)                                                                           \
    X(Main, Addressbook, Str, "", Reg, GetSet)                                                                         \
    X(Main, Splash, Bool, true, Reg, GetSet)                                                                           \
    X(Main, EnclosureVisible, Bool, false, Reg, GetSet)                                                                \
    X(Main, SplitterPos, Int, 0, Reg, Set)                                                                             \
    X(Main, AttachView, Int, 4, Reg, GetSet)                                                                           \
    X(Main, BrowseFaxes, Bool, true, Reg, GetSet)                                                                      \
    X(Main, WindowLeft, Int, 0, Reg, GetSet)                                                                           \
    X(Main, WindowTop, Int, 0, Reg, GetSet)                                                                            \
    X(Main, WindowHeight, Int, 0, Reg, GetSet)                                                                         \
    X(Main, WindowWidth, Int, 0, Reg, GetSet)                                                                          \
    X(Main, UseLongEmailRecipientFormat, Bool, true, Reg, GetSet)                                                      \
    X(Main, QuorvaneClientPath, Str, "", Reg, GetSet)                                                                  \
    X(Main, SMTPHost, Str, "", Reg, GetSet)                                                                            \
    X(Main, SMTPPort, Str, "", Reg, GetSet)                                                                            \
    X(Main, SMTPSenderEmail, Str, "", Reg, GetSet)                                                                     \
    X(Main, SMTPLogin, Str, "", Scrambled, GetSet)                                                                     \
    X(Main, SMTPPassword, Str, "", Scrambled, GetSet)                                                                  \
    X(Main, SMTPSSLEnabled, Bool, false, Reg, GetSet)                                                                  \
    X(Main, SMTPAuthenticationEnabled, Bool, true, Reg, GetSet)                                                        \
    X(Profile, DefaultProfil, Str, "0", Reg, GetSet)                                                                   \
    X(Profile, IsNewProfilesList, Int, 0, Reg, GetSet)

// Chooses the plain reader and writer (Bool, Integer or String), the type the default is converted
// to before it reaches the reader, and the getter's result type: bool, qint32 or QString.
enum class TSettingType { Bool, Int, Str };
enum class TSettingStore {
    // Read and written with registryOnly false, which leaves the choice between shared file and
    // registry to the Settings* functions; e.g. Faxserver, ServerPort and PrinterType.
    Ini,
    // Only SharedFolder. A macro naming an unknown variable reads as an empty folder.
    IniFolder,
    // Only IsUseSystemTemp. While locked it reads false, but writes still go out with registryOnly
    // false.
    IniLockedFalse,
    // Only TempFolder. The lock flag is read again on every access and passed as registryOnly to
    // both reads and writes.
    IniFolderLockedReg,
    // Uses registryOnly true on read and write. NoRightsToChangePrintersSettings is such a row, so
    // the lock itself is never taken from the shared file.
    Reg,
    // ScanDir and ErrorDir: Reg with the read-side macro expansion.
    RegFolder,
    // Only SetupPrinterType, an Int row, is read with registryOnly and machineOnly true.
    // machineOnly reaches only the integer reader, so a Bool or Str row here would read like Reg.
    Machine,
    // The seven login and password rows. readSecret and writeSecret use section Main and return an
    // empty text when nothing is stored, whatever the row's section and default; all such rows are
    // Main rows with "" as default. With no store, a character above U+00FF makes the write throw
    // ERegistryException.
    Scrambled,
    // GMailRefreshToken and ExchangeRefreshToken: same path as Scrambled, but the file copy is
    // plain text with no character check.
    Token
};
// Used only to generate accessors; ReadSetting and WriteSetting ignore it. Get-only rows are
// PrinterPageOrientation, PrinterPageSize, SetupPrinterType, NoRightsToChangePrintersSettings and
// the three ListOfSelected...Books rows; the Set-only row is SplitterPos.
enum class TSettingAccess { GetSet, Get, Set };

// Uses only the name column: row ServerPort gives skServerPort.
#define QV_SETTING_KEY(section, name, type, def, store, access) sk##name,
// Unscoped, so a key converts to int and indexes the row list directly. Ordinals follow table
// order from 0: skFaxserver 0, skFaxprinter 1, ..., skServerPort 5. skSettingsCount comes after
// the last row and equals the number of rows; it is a count, not a key.
enum TSettingKey { QV_SETTINGS_CATALOGUE(QV_SETTING_KEY) skSettingsCount };
#undef QV_SETTING_KEY

// One table row as data; Settings.cpp builds the list once and hands rows out by const reference.
struct TSettingInfo
{
    // Equals the row's index in SettingsCatalogue(), because rows and enumerators come from one
    // expansion in one order.
    TSettingKey key;
    // The row name as text, used as the value name in both the store and the secret store, e.g.
    // "ServerPort"; renaming a row leaves values stored under the old name unread.
    QString name;
    // ss followed by the section column: ssMain or ssProfile for the rows in the table.
    TSettingsSection section;
    TSettingType type;
    // The def column as a QVariant: "" and "English" hold text, 13000 an int, and false a bool.
    // Plain reads convert it by type before handing it to the reader.
    QVariant defaultValue;
    TSettingStore store;
    TSettingAccess access;

    // True for Ini, IniFolder, IniLockedFalse and IniFolderLockedReg, the classes that may use the
    // shared settings file.
    bool isIniCapable() const;
    // True for IniFolder, IniFolderLockedReg and RegFolder, exactly the classes whose reads are
    // macro-expanded.
    bool isFolder() const;
    bool isSecret() const; // Scrambled or Token
};

// The rows of the table, indexed by TSettingKey.
const QList<TSettingInfo> &SettingsCatalogue();
// Returns the row for a key below skSettingsCount; the first call to it or to SettingsCatalogue
// builds the table.
const TSettingInfo &SettingInfo(TSettingKey key);

// Reads and writes a setting by the rules of its row; the typed accessors are built on these.
// Writing a Machine row does nothing (machine values are never written).
QVariant ReadSetting(TSettingKey key);
// Secret rows take the value as text, and an empty text reads back as empty. Plain rows are
// written by the row's type even when the access column gives no setter.
void WriteSetting(TSettingKey key, const QVariant &value);
