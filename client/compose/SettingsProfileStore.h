#pragma once

#include "client/compose/ProfileList.h"
#include "client/compose/SenderList.h"

// The sender profiles as kept in the settings (numbered values of the Profile section).
class TSettingsProfileStore : public IProfileStore, public IProfileWriter
{
public:
    QString ProfileValue(const QString &keyWord, int index) const override;
    void SetProfileSenderProfileID(int index, const QString &value) override;
    QString DefaultProfil() const override;
    int IsNewProfilesList() const override;
    void SetProfileValue(const QString &keyWord, int index, const QString &value) override;
    void SetDefaultProfil(const QString &value) override;
    void SetIsNewProfilesList(int value) override;
    bool RemoveProfile(int index) override;
};
