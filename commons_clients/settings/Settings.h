#pragma once

#include "commons_clients/settings/EnvironmentMacros.h"
#include "commons_clients/settings/PasswordScrambler.h"
#include "commons_clients/settings/SettingsCatalogue.h"
#include "commons_clients/settings/SettingsIni.h"
#include "commons_clients/settings/SettingsStore.h"

#include <QString>

// One Get<Name>/Set<Name> pair per row of QV_SETTINGS_CATALOGUE (GetFaxserver, SetFaxserver,
// GetLanguage, ...). Every call reads or writes the store afresh. A user registry file that
// cannot be opened or written raises ERegistryException; so does a password that cannot be kept
// when no secret service is available (see IsScramblableText).
#define QV_SETTING_RESULT_Bool bool
#define QV_SETTING_RESULT_Int qint32
#define QV_SETTING_RESULT_Str QString
#define QV_SETTING_PARAM_Bool bool
#define QV_SETTING_PARAM_Int qint32
#define QV_SETTING_PARAM_Str const QString &
#define QV_SETTING_DECLARE_GetSet(name, type)                                                                          \
    QV_SETTING_RESULT_##type Get##name();                                                                              \
    void Set##name(QV_SETTING_PARAM_##type value);
#define QV_SETTING_DECLARE_Get(name, type) QV_SETTING_RESULT_##type Get##name();
#define QV_SETTING_DECLARE_Set(name, type) void Set##name(QV_SETTING_PARAM_##type value);
#define QV_SETTING_DECLARE(section, name, type, def, store, access) QV_SETTING_DECLARE_##access(name, type)
QV_SETTINGS_CATALOGUE(QV_SETTING_DECLARE)
#undef QV_SETTING_DECLARE

// Sender profile n (1, 2, ...): nine values "<word><n>" in section Profile, registry only. The
// list ends at the first index whose SenderProfil is empty.
#define QV_PROFILE_VALUES(X)                                                                                           \
    X(SenderProfil, "")                                                                                                \
    X(SenderProfileID, "0")                                                                                            \
    X(SenderName, "")                                                                                                  \
    X(SenderCompany, "")                                                                                               \
    X(SenderTelephone, "")                                                                                             \
    X(SenderFax, "")                                                                                                   \
    X(SenderMobile, "")                                                                                                \
    X(DefaultTemplate, "0")                                                                                            \
    X(EnclosuTemplate, "0")
#define QV_PROFILE_DECLARE(word, def)                                                                                  \
    QString GetProfile##word(int index);                                                                               \
    void SetProfile##word(int index, const QString &value);
QV_PROFILE_VALUES(QV_PROFILE_DECLARE)
#undef QV_PROFILE_DECLARE
// Removes the nine values of profile n from the user's key; the list ends before the first index
// without a name, so no empty block needs to be stored to end it. True when a value was there.
bool DeleteProfileValues(int index);

// The address books selected for one mailbox (named by its owner's e-mail address): each name
// followed by ";". ";_;" means no selection is stored; reading a mailbox without a value stores
// ";_;" and returns false.
inline const QString kNoAddressBookSelection = QStringLiteral(";_;");
bool GetListOfSelectedAddressBooksValue(const QString &mailboxAddress, QString &listText);
void SetListOfSelectedAddressBooksValue(const QString &mailboxAddress, const QString &listText);
