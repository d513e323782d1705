/*
 * Checks TProfileList, which loads sender profiles from an IProfileStore, always ends up with a
 * default profile of id -5 and remaps stored template positions. MemoryProfileStore keeps the
 * values in a hash keyed by key word plus index, and the last test runs the same load against
 * TSettingsProfileStore. Loading writes the default's id back into the store at the index after
 * the stored profiles.
 */
#include "client/compose/ProfileList.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

class MemoryProfileStore : public IProfileStore
{
public:
    QHash<QString, QString> values; // "KeyWord<index>"
    // Returned by DefaultProfil as text; ProfileAtAndDefaultIndex sets it to "7" and expects
    // DefaultIndex to give 7.
    QString defaultProfil = "0";
    // Returned by IsNewProfilesList.
    int isNew = 1;

    QString ProfileValue(const QString &keyWord, int index) const override
    {
        return values.value(keyWord + QString::number(index));
    }
    void SetProfileSenderProfileID(int index, const QString &value) override
    {
        values.insert("SenderProfileID" + QString::number(index), value);
    }
    QString DefaultProfil() const override { return defaultProfil; }
    int IsNewProfilesList() const override { return isNew; }

    // Stores the name both as the profile name and, with " sender" appended, as the sender name;
    // coverPosition becomes DefaultTemplate.
    void add(int index, const QString &name, const QString &id, const QString &coverPosition = "0")
    {
        values.insert("SenderProfil" + QString::number(index), name);
        values.insert("SenderProfileID" + QString::number(index), id);
        values.insert("SenderName" + QString::number(index), name + " sender");
        values.insert("DefaultTemplate" + QString::number(index), coverPosition);
    }
};

const QString kDefaultName = "Default profile";

} // namespace

// An empty store yields only the default profile, named in the given language, and its id -5 is
// written at index 1.
TEST(ProfileList, EmptyStoreGivesOneDefaultProfileStoredAtIndexOne)
{
    MemoryProfileStore store;
    TProfileList list;
    list.LoadProfiles(store, kDefaultName);
    ASSERT_EQ(list.Profiles().size(), 1);
    EXPECT_EQ(list.Profiles()[0].Profil, kDefaultName);
    EXPECT_EQ(list.Profiles()[0].ProfileID, -5);
    EXPECT_EQ(store.values.value("SenderProfileID1"), "-5");
}

// Three stores: one holding a default with id -5 under an old name, one with no default, and one
// whose only profile bears the default's name with id 0.
TEST(ProfileList, StoredProfilesWithAndWithoutDefault)
{
    MemoryProfileStore store;
    store.add(1, "Office", "3", "2");
    store.add(2, "Standard (old language)", "-5");
    store.add(3, "Broken", "x");
    store.add(4, "Home", "4");
    TProfileList list;
    list.LoadProfiles(store, kDefaultName);
    ASSERT_EQ(list.Profiles().size(), 3); // the profile with an unreadable id is skipped
    EXPECT_EQ(list.Profiles()[0].Profil, "Office");
    // The stored default is found by its id -5 and takes the current name in the list.
    EXPECT_EQ(list.Profiles()[1].Profil, kDefaultName); // renamed into the current language
    EXPECT_EQ(list.Profiles()[2].Profil, "Home");

    MemoryProfileStore noDefault;
    noDefault.add(1, "Office", "3");
    noDefault.add(2, "Home", "4");
    list.LoadProfiles(noDefault, kDefaultName);
    ASSERT_EQ(list.Profiles().size(), 3);
    EXPECT_EQ(list.Profiles()[2].ProfileID, -5);
    EXPECT_EQ(list.Profiles()[2].DefaultTemplate, "0");
    // The default is added after the two stored profiles, so its id is written at index 3.
    EXPECT_EQ(noDefault.values.value("SenderProfileID3"), "-5");

    MemoryProfileStore zeroNamedDefault;
    zeroNamedDefault.add(1, kDefaultName, "0");
    list.LoadProfiles(zeroNamedDefault, kDefaultName);
    ASSERT_EQ(list.Profiles().size(), 1);
    EXPECT_EQ(list.Profiles()[0].ProfileID, -5);
    EXPECT_EQ(zeroNamedDefault.values.value("SenderProfileID1"), "-5");
}

// Office sits at 0 and the added default at 1, so position 2 comes just after the stored profiles
// and returns the outside profile, while 7 lies beyond both and gives a clean profile.
TEST(ProfileList, ProfileAtAndDefaultIndex)
{
    MemoryProfileStore store;
    store.add(1, "Office", "3");
    store.defaultProfil = "7";
    TProfileList list;
    list.LoadProfiles(store, kDefaultName);
    EXPECT_EQ(list.DefaultIndex(), 7);
    TProfile outside;
    outside.Name = "From a document";
    EXPECT_EQ(list.ProfileAt(0, outside).Profil, "Office");
    EXPECT_EQ(list.ProfileAt(2, outside).Name, "From a document"); // just after the stored ones
    EXPECT_TRUE(list.ProfileAt(7, outside).IsClean());
}

// For old lists a stored cover position counts in the case-insensitively sorted cover list and is
// turned into the position the same entry has in the list as shown. Stored 2 is Alpha * in sorted
// order, which stands at 3 in the shown list.
TEST(ProfileList, RemapsSortedPositionsOnlyForOldLists)
{
    const QStringList covers = {"<default>", "<none>", "Zeta", "Alpha *", "beta"};
    const QStringList enclosures = {"<none>", "Terms"};
    const struct
    {
        const char *stored;
        int isNew;
        const char *expected;
    } cases[] = {
        {"0", 0, "0"}, // sorted: <default>, <none>, Alpha *, beta, Zeta; "<default>" is shown at 0
        {"2", 0, "3"}, // "Alpha *" is shown at 3
        {"4", 0, "2"}, // "Zeta"
        {"x", 0, "x"}, // counts as 0 -> "<default>" found at 0 -> unchanged
        {"9", 0, "9"}, // outside the list: unchanged
        {"2", 1, "2"}, // already converted
    };
    for (const auto &c : cases) {
        MemoryProfileStore store;
        // Office with id 3 holds the tested position as its default template.
        store.add(1, "Office", "3", QString::fromLatin1(c.stored));
        TProfileList list;
        list.LoadProfiles(store, kDefaultName);
        list.RemapProfileTemplateIndexes(covers, enclosures, c.isNew);
        EXPECT_EQ(list.Profiles()[0].DefaultTemplate, QString::fromLatin1(c.expected)) << c.stored;
    }
}

// In German the pseudo entries sort the other way round ("<Kein Deckblatt>" before "<Standard>"):
// the default profile keeps its first entry, the default cover sheet.
TEST(ProfileList, TheDefaultProfileKeepsTheDefaultCoverSheet)
{
    MemoryProfileStore store;
    TProfileList list;
    list.LoadProfiles(store, "Standard");
    ASSERT_EQ(list.Profiles().size(), 1);
    const QString before = list.Profiles()[0].DefaultTemplate; // counts as position 0
    list.RemapProfileTemplateIndexes({"<Standard>", "<Kein Deckblatt>", "Cover sheet *", "Deckblatt"},
                                     {"<Keine Anlage>"}, 0);
    EXPECT_EQ(list.Profiles()[0].DefaultTemplate, before);
}

// IsClean ignores the name and the id; Clear empties the name but keeps the id.
TEST(Profile, ClearAndIsClean)
{
    TProfile p;
    p.Profil = "Name only";
    p.ProfileID = 9;
    EXPECT_TRUE(p.IsClean()); // the name and the id do not count
    p.Fax = "1";
    EXPECT_FALSE(p.IsClean());
    p.Clear();
    EXPECT_TRUE(p.IsClean());
    EXPECT_TRUE(p.Profil.isEmpty());
    EXPECT_EQ(p.ProfileID, 9);
}

#include "client/compose/SettingsProfileStore.h"
#include "commons_clients/settings/Settings.h"
#include "tests/common/TestSupport.h"

// Runs against the settings in a sandbox: the empty settings receive the default at index 1, and
// after a profile is stored there, the reload writes the default at index 2.
TEST(ProfileList, SettingsStoreKeepsTheDefaultProfile)
{
    qvtest::Sandbox sandbox;
    TSettingsProfileStore store;
    TProfileList list;
    list.LoadProfiles(store, kDefaultName);
    ASSERT_EQ(list.Profiles().size(), 1);
    EXPECT_EQ(GetProfileSenderProfileID(1), "-5");

    SetProfileSenderProfil(1, "Office");
    SetProfileSenderProfileID(1, "4");
    SetProfileSenderName(1, "Jane");
    SetProfileDefaultTemplate(1, "2");
    list.LoadProfiles(store, kDefaultName);
    ASSERT_EQ(list.Profiles().size(), 2);
    EXPECT_EQ(list.Profiles()[0].Name, "Jane");
    EXPECT_EQ(list.Profiles()[0].DefaultTemplate, "2");
    EXPECT_EQ(GetProfileSenderProfileID(2), "-5");
}
