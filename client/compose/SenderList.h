#pragma once

#include "client/compose/ProfileList.h"
#include "client/compose/SenderFields.h"

#include <QStringList>

#include <memory>
#include <vector>

// Where the settings window writes the sender profiles (the Profile section of the settings).
class IProfileWriter
{
public:
    virtual ~IProfileWriter() = default;
    // keyWord as in IProfileStore::ProfileValue; index from 1
    virtual void SetProfileValue(const QString &keyWord, int index, const QString &value) = 0;
    virtual void SetDefaultProfil(const QString &value) = 0;
    virtual void SetIsNewProfilesList(int value) = 0;
    // Removes every value of profile `index`; true when one was stored.
    virtual bool RemoveProfile(int index) = 0;
};

// The sender profiles of the settings window; owns its items.
class TSenderList
{
public:
    void Add(std::unique_ptr<TSenderFields> item) { m_items.push_back(std::move(item)); }
    TSenderFields *Item(int index) const { return m_items.at(std::size_t(index)).get(); }
    void Delete(int index) { m_items.erase(m_items.begin() + index); }
    int Count() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }

    // The stored profiles, always with one default profile named `defaultProfileName`. Returns the
    // position to select: the stored DefaultProfil when it is a valid position, else 0.
    int Load(IProfileStore &store, const QString &defaultProfileName);

    // Profiles of older versions stored positions of the alphabetically sorted template lists;
    // once, these become positions of the lists as shown and are stored again. The default
    // profile keeps its values. True when the profiles were converted and stored.
    bool ConvertOldTemplateNumbers(IProfileStore &store, IProfileWriter &writer, const QStringList &templates,
                                   const QStringList &enclosures, int selected);

    // Profile k (from 0) goes to index k+1 with its id; an empty record with id "0" ends the list.
    // The default profile keeps the name it was stored with (kStoredDefaultName when it had
    // none): the name shown in the current language is never stored.
    void Store(IProfileWriter &writer, int selected) const;
    static constexpr const char *kStoredDefaultName = "Default";

    // A new profile has no template or enclosure of its own: the first entry of each list.
    static std::unique_ptr<TSenderFields> NewProfile(const QString &name);

    // The position of the profile named `name` (exact), -1 when none.
    int IndexOf(const QString &name) const;

private:
    std::vector<std::unique_ptr<TSenderFields>> m_items;
    QString m_storedDefaultName;
};
