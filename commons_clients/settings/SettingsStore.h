#pragma once

#include "platform/settings/Registry.h"
#include "platform/settings/RegistryException.h"

#include <QString>

#include <memory>

// The layer under the settings accessors. Every call sees the registry files (and the shared
// settings file) as they are now, because the client and its add-ins share them; a parsed file is
// reused only while its stamp is unchanged. A user file that cannot be read at all, or a write
// that fails, raises ERegistryException.

enum TSettingsSection { ssMain = 0, ssProfile = 1, ssListOfSelectedAddressBooks = 2 };

// "Main", "Profile", "ListOfSelectedAddressBooks".
QString SettingsSectionName(TSettingsSection section);
// "\SOFTWARE\Dravik\FaxClient" and its sub-keys "\Profile", "\ListOfSelectedAddressBooks".
QString SettingsRegistryKeyPath(TSettingsSection section);

// The section's key under the root, or none. The key is created only when writing is asked for.
std::unique_ptr<TRegistry> OpenSettingsRegistryKey(TRegistryRoot root, bool writable, TSettingsSection section);

// Read rule: the machine value, else the default; with machineOnly that candidate is the result.
// Otherwise the user's value when present, else the candidate, which is then stored for the user.
// Failing to store it is logged and noted (SettingsNotWritable); the read still answers.
QString ClientRegValueString(const QString &name, const QString &defaultValue, TSettingsSection section,
                             bool machineOnly);
bool ClientRegValueBool(const QString &name, bool defaultValue, TSettingsSection section, bool machineOnly);
qint32 ClientRegValueInteger(const QString &name, qint32 defaultValue, TSettingsSection section, bool machineOnly);

// Write rule: the value goes under the user's key; machine values are never written. A value equal
// to the stored one writes nothing.
bool ClientRegWriteString(const QString &name, const QString &value, TSettingsSection section);
bool ClientRegWriteBool(const QString &name, bool value, TSettingsSection section);
bool ClientRegWriteInteger(const QString &name, qint32 value, TSettingsSection section);

// Settings read rule: from the shared settings file while it is in use (unless registryOnly),
// else the registry read rule.
QString SettingsReadString(const QString &name, const QString &defaultValue, TSettingsSection section,
                           bool registryOnly);
bool SettingsReadBool(const QString &name, bool defaultValue, TSettingsSection section, bool registryOnly);
qint32 SettingsReadInteger(const QString &name, qint32 defaultValue, TSettingsSection section, bool machineOnly,
                           bool registryOnly);

// Settings write rule: into the shared settings file while it is in use (unless registryOnly),
// and always into the user's registry key.
void SettingsWriteString(const QString &name, const QString &value, TSettingsSection section, bool registryOnly);
// Reads a value by the same rule as ClientRegValueString but stores no default when it is missing
// (the numbered profile values: looking past the end of the list must not store an empty profile).
QString ClientRegPeekString(const QString &name, const QString &defaultValue, TSettingsSection section);
// Removes a value of the user's key; false when there was none.
bool SettingsDeleteUserValue(const QString &name, TSettingsSection section);
void SettingsWriteBool(const QString &name, bool value, TSettingsSection section, bool registryOnly);
void SettingsWriteInteger(const QString &name, qint32 value, TSettingsSection section, bool registryOnly);

// While one is open (in any thread), the values that reads store for the user and the user values
// written are collected (reads see them at once) and stored together, in one write, when the
// outermost one is committed or ends. A start thus costs one write, and settings that cannot be
// written do not stop it: the failure is noted (see SettingsNotWritable) instead of raising
// ERegistryException, and the values written stay for this run. Only a start should hold one:
// what is collected is lost if the process ends before the commit.
class TSettingsWriteBatch
{
public:
    TSettingsWriteBatch();
    ~TSettingsWriteBatch();
    TSettingsWriteBatch(const TSettingsWriteBatch &) = delete;
    TSettingsWriteBatch &operator=(const TSettingsWriteBatch &) = delete;
    // False when a write during the batch or of the collected values failed (logged).
    bool Commit();

private:
    bool m_committed = false;
};

// While one lives on this thread, a settings write that cannot be stored keeps its value for
// this run (reads see it) and is noted (SettingsNotWritable) instead of raising
// ERegistryException: for background work, which has nobody to tell.
class TSettingsWritesMayFail
{
public:
    TSettingsWritesMayFail();
    ~TSettingsWritesMayFail();
    TSettingsWritesMayFail(const TSettingsWritesMayFail &) = delete;
    TSettingsWritesMayFail &operator=(const TSettingsWritesMayFail &) = delete;
};

// Whether the user's settings cannot be kept: storing a value a read found missing failed, or the
// user's file cannot be written now. The program asks once after start-up to tell the user.
bool SettingsNotWritable();
// Forgets an earlier failure (for tests).
void ResetSettingsWriteFailure();
