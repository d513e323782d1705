#include "client/compose/SettingsProfileStore.h"

#include "commons_clients/settings/Settings.h"

QString TSettingsProfileStore::ProfileValue(const QString &keyWord, int index) const
{
#define QV_PROFILE_READ(word, def)                                                                                     \
    if (keyWord == QLatin1String(#word))                                                                               \
        return GetProfile##word(index);
    QV_PROFILE_VALUES(QV_PROFILE_READ)
#undef QV_PROFILE_READ
    return QString();
}

void TSettingsProfileStore::SetProfileSenderProfileID(int index, const QString &value)
{
    ::SetProfileSenderProfileID(index, value);
}

QString TSettingsProfileStore::DefaultProfil() const { return GetDefaultProfil(); }

int TSettingsProfileStore::IsNewProfilesList() const { return GetIsNewProfilesList(); }
