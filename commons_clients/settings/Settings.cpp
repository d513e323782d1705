/*
 * Implements the table-driven settings: a list built once from QV_SETTINGS_CATALOGUE maps each
 * TSettingKey to its row. ReadSetting and WriteSetting route a row by its store class, either to
 * the secret helpers or to the plain Settings* readers and writers with registry-only and
 * machine-only flags. Macros then stamp out one typed Get/Set pair per row on top of those two.
 * Sender profiles and the per-mailbox address-book selection bypass the table and go to the
 * registry under value names built at run time.
 */
#include "commons_clients/settings/Settings.h"

#include "platform/secrets/SecretStore.h"

namespace {

// Read afresh on every call through the generated getter of the NoRightsToChangePrintersSettings
// row, a Reg row, so the lock can only come from the registry.
bool printerSettingsLocked() { return GetNoRightsToChangePrintersSettings(); }

// Passwords, logins and tokens: in the secret store when one answers. Otherwise the user's
// registry file keeps them, scrambled or, for tokens, plain. A value in the file is always the
// newest one (a write that reaches the store clears it), so it is read first and moved into the
// store as soon as a store answers.
QString readSecret(const QString &name, bool scrambled)
{
    const std::shared_ptr<ISecretStore> store = CurrentSecretStore();
    const QString stored = ClientRegValueString(name, QString(), ssMain, false);
    // A non-empty file value wins even when the store also holds one; an empty file value counts
    // as none, and then the store is asked.
    if (!stored.isEmpty()) {
        const QString plain = scrambled ? ScramblePassword(stored, true) : stored;
        // The file copy is cleared only after the store took the value, so a failed move leaves it
        // for the next read to try again.
        if (store->IsAvailable() && store->Write(name, plain))
            ClientRegWriteString(name, QString(), ssMain);
        return plain;
    }
    if (!store->IsAvailable())
        return QString();
    const ISecretStore::TReadResult fromStore = store->Read(name);
    return fromStore.status == ISecretStore::TStatus::Found ? fromStore.value : QString();
}

void writeSecret(const QString &name, const QString &plain, bool scrambled)
{
    const std::shared_ptr<ISecretStore> store = CurrentSecretStore();
    if (store->IsAvailable()) {
        // An empty value removes the store entry instead of storing an empty secret.
        const bool kept = plain.isEmpty() ? store->Remove(name) : store->Write(name, plain);
        // Clearing the file copy matters because readSecret prefers a non-empty file value, so a
        // stale one would hide the newer value in the store.
        if (kept) {
            ClientRegWriteString(name, QString(), ssMain);
            return;
        }
    }
    // Reached only when no store kept the value. Tokens go to the file as plain text and need no
    // check; a scrambled character above U+00FF would not restore.
    if (scrambled && !IsScramblableText(plain))
        throw ERegistryException(
            QStringLiteral("The value of \"%1\" holds characters that can only be kept in a secret store, "
                           "and none is available.")
                .arg(name));
    ClientRegWriteString(name, scrambled ? ScramblePassword(plain, false) : plain, ssMain);
}

// Only a value that is wholly one macro is expanded: "%HOME%/x" stays as it stands, while "%HOME%"
// becomes the variable's value with "/" appended.
QString expandFolder(const QString &value) { return IsEnvironmentMacro(value) ? ExpandPathMacro(value) : value; }

// The default is converted to the row's type before it reaches the reader.
QVariant readPlain(const TSettingInfo &s, bool registryOnly, bool machineOnly)
{
    switch (s.type) {
    case TSettingType::Bool:
        return SettingsReadBool(s.name, s.defaultValue.toBool(), s.section, registryOnly);
    case TSettingType::Int:
        return SettingsReadInteger(s.name, s.defaultValue.toInt(), s.section, machineOnly, registryOnly);
    case TSettingType::Str:
        break;
    }
    return SettingsReadString(s.name, s.defaultValue.toString(), s.section, registryOnly);
}

void writePlain(const TSettingInfo &s, const QVariant &value, bool registryOnly)
{
    switch (s.type) {
    case TSettingType::Bool:
        SettingsWriteBool(s.name, value.toBool(), s.section, registryOnly);
        return;
    case TSettingType::Int:
        SettingsWriteInteger(s.name, value.toInt(), s.section, registryOnly);
        return;
    case TSettingType::Str:
        SettingsWriteString(s.name, value.toString(), s.section, registryOnly);
        return;
    }
}

// Builds one TSettingInfo from a row; the name column gives both the key and the stored value
// name, e.g. row ServerPort gives {skServerPort, "ServerPort", ssMain, Int, 13000, Ini, GetSet}.
#define QV_SETTING_ROW(section, name, type, def, store, access)                                                        \
    TSettingInfo{sk##name,      QStringLiteral(#name), ss##section,           TSettingType::type,                      \
                 QVariant(def), TSettingStore::store,  TSettingAccess::access},

QList<TSettingInfo> buildCatalogue() { return {QV_SETTINGS_CATALOGUE(QV_SETTING_ROW)}; }
#undef QV_SETTING_ROW

} // namespace

bool TSettingInfo::isIniCapable() const
{
    return store == TSettingStore::Ini || store == TSettingStore::IniFolder || store == TSettingStore::IniLockedFalse ||
           store == TSettingStore::IniFolderLockedReg;
}

bool TSettingInfo::isFolder() const
{
    return store == TSettingStore::IniFolder || store == TSettingStore::IniFolderLockedReg ||
           store == TSettingStore::RegFolder;
}

bool TSettingInfo::isSecret() const { return store == TSettingStore::Scrambled || store == TSettingStore::Token; }

const QList<TSettingInfo> &SettingsCatalogue()
{
    // Built on the first call and kept until the program ends; a function-local static is
    // initialised once even with concurrent first callers.
    static const QList<TSettingInfo> rows = buildCatalogue();
    return rows;
}

const TSettingInfo &SettingInfo(TSettingKey key) { return SettingsCatalogue().at(key); }

QVariant ReadSetting(TSettingKey key)
{
    const TSettingInfo &s = SettingInfo(key);
    switch (s.store) {
    case TSettingStore::Scrambled:
    case TSettingStore::Token:
        return readSecret(s.name, s.store == TSettingStore::Scrambled);
    case TSettingStore::Machine:
        return readPlain(s, true, true);
    case TSettingStore::IniLockedFalse:
        // The stored value is neither read nor changed while locked, so it returns once the lock
        // is off.
        if (printerSettingsLocked())
            return false;
        return readPlain(s, false, false);
    case TSettingStore::IniFolderLockedReg:
        return expandFolder(readPlain(s, printerSettingsLocked(), false).toString());
    case TSettingStore::Ini:
        return readPlain(s, false, false);
    case TSettingStore::IniFolder:
        return expandFolder(readPlain(s, false, false).toString());
    case TSettingStore::Reg:
        return readPlain(s, true, false);
    case TSettingStore::RegFolder:
        return expandFolder(readPlain(s, true, false).toString());
    }
    return s.defaultValue;
}

void WriteSetting(TSettingKey key, const QVariant &value)
{
    const TSettingInfo &s = SettingInfo(key);
    switch (s.store) {
    case TSettingStore::Scrambled:
    case TSettingStore::Token:
        writeSecret(s.name, value.toString(), s.store == TSettingStore::Scrambled);
        return;
    case TSettingStore::Machine:
        return;
    case TSettingStore::IniFolderLockedReg:
        // The lock steers the write like the read: while locked, the value goes to and comes back
        // from the registry.
        writePlain(s, value, printerSettingsLocked());
        return;
    case TSettingStore::Ini:
    // Folder values are stored as given, so a macro stays a macro and is expanded anew on each
    // read.
    case TSettingStore::IniFolder:
    case TSettingStore::IniLockedFalse:
        writePlain(s, value, false);
        return;
    case TSettingStore::Reg:
    case TSettingStore::RegFolder:
        writePlain(s, value, true);
        return;
    }
}

#define QV_SETTING_CONVERT_Bool(v) (v).toBool()
#define QV_SETTING_CONVERT_Int(v) static_cast<qint32>((v).toInt())
#define QV_SETTING_CONVERT_Str(v) (v).toString()
#define QV_SETTING_DEFINE_GET(name, type)                                                                              \
    QV_SETTING_RESULT_##type Get##name() { return QV_SETTING_CONVERT_##type(ReadSetting(sk##name)); }
#define QV_SETTING_DEFINE_SET(name, type)                                                                              \
    void Set##name(QV_SETTING_PARAM_##type value) { WriteSetting(sk##name, QVariant(value)); }
#define QV_SETTING_DEFINE_GetSet(name, type) QV_SETTING_DEFINE_GET(name, type) QV_SETTING_DEFINE_SET(name, type)
#define QV_SETTING_DEFINE_Get(name, type) QV_SETTING_DEFINE_GET(name, type)
#define QV_SETTING_DEFINE_Set(name, type) QV_SETTING_DEFINE_SET(name, type)
// The access column picks the definer: GetSet rows get both functions, Get rows no setter, and Set
// rows no getter; for example, only SetSplitterPos exists for SplitterPos.
#define QV_SETTING_DEFINE(section, name, type, def, store, access) QV_SETTING_DEFINE_##access(name, type)
QV_SETTINGS_CATALOGUE(QV_SETTING_DEFINE)
#undef QV_SETTING_DEFINE

#define QV_PROFILE_DEFINE(word, def)                                                                                   \
    QString GetProfile##word(int index)                                                                                \
    {                                                                                                                  \
        return ClientRegPeekString(QStringLiteral(#word) + QString::number(index), QStringLiteral(def), ssProfile);    \
    }                                                                                                                  \
    void SetProfile##word(int index, const QString &value)                                                             \
    {                                                                                                                  \
        SettingsWriteString(QStringLiteral(#word) + QString::number(index), value, ssProfile, true);                   \
    }
QV_PROFILE_VALUES(QV_PROFILE_DEFINE)
#undef QV_PROFILE_DEFINE

bool DeleteProfileValues(int index)
{
    bool removed = false;
// removed comes after the call so that all nine values are deleted even once one was found; placed
// first, the || would skip the remaining calls.
#define QV_PROFILE_DELETE(word, def)                                                                                   \
    removed = SettingsDeleteUserValue(QStringLiteral(#word) + QString::number(index), ssProfile) || removed;
    QV_PROFILE_VALUES(QV_PROFILE_DELETE)
#undef QV_PROFILE_DELETE
    return removed;
}

bool GetListOfSelectedAddressBooksValue(const QString &mailboxAddress, QString &listText)
{
    // The mailbox address itself is the value name, in its own section and registry only.
    listText = SettingsReadString(mailboxAddress, kNoAddressBookSelection, ssListOfSelectedAddressBooks, true);
    return listText != kNoAddressBookSelection;
}

void SetListOfSelectedAddressBooksValue(const QString &mailboxAddress, const QString &listText)
{
    SettingsWriteString(mailboxAddress, listText, ssListOfSelectedAddressBooks, true);
}
