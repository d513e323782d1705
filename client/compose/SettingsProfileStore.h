#pragma once

#include "client/compose/ProfileList.h"

// The sender profiles as kept in the settings (numbered values of the Profile section).
class TSettingsProfileStore : public IProfileStore
{
public:
    QString ProfileValue(const QString &keyWord, int index) const override;
    void SetProfileSenderProfileID(int index, const QString &value) override;
    QString DefaultProfil() const override;
    int IsNewProfilesList() const override;
};
