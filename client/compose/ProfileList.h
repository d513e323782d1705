#pragma once

#include "client/compose/Profile.h"

#include <QList>
#include <QStringList>

// Where the numbered sender profiles are kept (the Profile section of the settings).
class IProfileStore
{
public:
    virtual ~IProfileStore() = default;
    // keyWord: "SenderProfil", "SenderProfileID", "SenderName", "SenderCompany", "SenderTelephone",
    // "SenderFax", "SenderMobile", "DefaultTemplate", "EnclosuTemplate"; index from 1
    virtual QString ProfileValue(const QString &keyWord, int index) const = 0;
    virtual void SetProfileSenderProfileID(int index, const QString &value) = 0;
    virtual QString DefaultProfil() const = 0;
    virtual int IsNewProfilesList() const = 0;
};

// The sender profiles of one compose form as read from the store, always with one default profile.
class TProfileList
{
public:
    // defaultProfileName: the current language's name of the default profile.
    void LoadProfiles(IProfileStore &store, const QString &defaultProfileName);

    // Older profiles stored positions in the alphabetically sorted template lists; turns them into
    // positions of the lists as shown (in memory only).
    // True when the positions were converted.
    bool RemapProfileTemplateIndexes(const QStringList &coverSheets, const QStringList &enclosures,
                                     int isNewProfilesList);

    const QList<TProfile> &Profiles() const { return _profiles; }
    void SetProfiles(const QList<TProfile> &profiles) { _profiles = profiles; }
    int DefaultIndex() const { return m_defaultIndex; } // may be no valid position
    // The default profile's name as the store holds it (empty when it holds none); what is shown
    // is the current language's name.
    QString StoredDefaultName() const { return m_storedDefaultName; }

    // The profile at a combo index: a stored one, the outside profile just after them, or a cleared one.
    TProfile ProfileAt(int index, const TProfile &profileFromOutside) const;

private:
    QList<TProfile> _profiles;
    int m_defaultIndex = -1;
    QString m_storedDefaultName;
};
