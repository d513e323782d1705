/*
 * Maps the numbered Profile values of the settings onto the profile reader and writer interfaces.
 * Each keyword is compared by name with the entries of QV_PROFILE_VALUES and passed to the
 * matching GetProfile or SetProfile function. The default position, the list flag and removal go
 * straight to their own settings calls.
 */
#include "client/compose/SettingsProfileStore.h"

#include "commons_clients/settings/Settings.h"

QString TSettingsProfileStore::ProfileValue(const QString &keyWord, int index) const
{
// Each entry expands to a name comparison that returns its getter's value, so the first matching
// keyword wins and an unknown keyword reads as an empty string.
#define QV_PROFILE_READ(word, def)                                                                                     \
    if (keyWord == QLatin1String(#word))                                                                               \
        return GetProfile##word(index);
    QV_PROFILE_VALUES(QV_PROFILE_READ)
#undef QV_PROFILE_READ
    return QString();
}

// The global qualifier calls the settings function of the same name rather than this member, which
// would otherwise call itself.
void TSettingsProfileStore::SetProfileSenderProfileID(int index, const QString &value)
{
    ::SetProfileSenderProfileID(index, value);
}

QString TSettingsProfileStore::DefaultProfil() const { return GetDefaultProfil(); }

int TSettingsProfileStore::IsNewProfilesList() const { return GetIsNewProfilesList(); }

void TSettingsProfileStore::SetProfileValue(const QString &keyWord, int index, const QString &value)
{
#define QV_PROFILE_WRITE(word, def)                                                                                    \
    if (keyWord == QLatin1String(#word))                                                                               \
        return SetProfile##word(index, value);
    // A keyword that matches no entry writes nothing.
    QV_PROFILE_VALUES(QV_PROFILE_WRITE)
#undef QV_PROFILE_WRITE
}

void TSettingsProfileStore::SetDefaultProfil(const QString &value) { ::SetDefaultProfil(value); }

void TSettingsProfileStore::SetIsNewProfilesList(int value) { ::SetIsNewProfilesList(value); }

bool TSettingsProfileStore::RemoveProfile(int index) { return DeleteProfileValues(index); }
