/*
 * Checks TSenderList, which loads sender profiles from numbered blocks of profile keys, lets
 * profiles be deleted and added, stores them back and converts old template numbers.
 * MemoryProfiles keeps every key in one hash and serves both as the store read by Load and as the
 * writer used by Store. A stored list can therefore be loaded again and compared. The default
 * profile carries the id -5 and is shown under the caption passed to Load.
 */
#include "client/compose/SenderList.h"

#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The Profile section in memory; what is written can be read back.
class MemoryProfiles : public IProfileStore, public IProfileWriter
{
public:
    // Key word and block index run together, as in SenderProfil1; blocks count from 1.
    QHash<QString, QString> values; // "KeyWord<index>"
    // Read through IsNewProfilesList; 0 marks template numbers still in the old form.
    int isNew = 1;

    QString ProfileValue(const QString &keyWord, int index) const override
    {
        return values.value(keyWord + QString::number(index));
    }
    void SetProfileSenderProfileID(int index, const QString &value) override
    {
        values.insert("SenderProfileID" + QString::number(index), value);
    }
    // A missing DefaultProfil reads as "0", the first list position.
    QString DefaultProfil() const override { return values.value("DefaultProfil", "0"); }
    int IsNewProfilesList() const override { return isNew; }
    void SetProfileValue(const QString &keyWord, int index, const QString &value) override
    {
        values.insert(keyWord + QString::number(index), value);
    }
    void SetDefaultProfil(const QString &value) override { values.insert("DefaultProfil", value); }
    void SetIsNewProfilesList(int value) override { isNew = value; }
    // Removes each key made of letters followed by exactly the index. For index 2, SenderProfil2
    // goes but SenderProfil12 stays, since its part before the 2 ends in a digit. Returns true
    // when any key was removed.
    bool RemoveProfile(int index) override
    {
        static const QRegularExpression word("^[A-Za-z]+$");
        const QString suffix = QString::number(index);
        return values.removeIf([&](const auto &entry) {
            return entry.key().endsWith(suffix) && word.match(entry.key().chopped(suffix.size())).hasMatch();
        }) > 0;
    }
    // Lists a block's keys by the same rule, so keysOf(2) does not report block 12.
    QStringList keysOf(int index) const
    {
        QStringList keys;
        for (const QString &key : values.keys())
            if (key.endsWith(QString::number(index)) &&
                !key.at(key.size() - QString::number(index).size() - 1).isDigit())
                keys << key;
        return keys;
    }

    // Writes one block; the sender name is derived from the profile name, and cover goes into
    // DefaultTemplate.
    void add(int index, const QString &name, const QString &id, const QString &cover = "0")
    {
        SetProfileValue("SenderProfil", index, name);
        SetProfileValue("SenderProfileID", index, id);
        SetProfileValue("SenderName", index, name + " sender");
        SetProfileValue("DefaultTemplate", index, cover);
    }
};

const QString kDefault = "Default";

QStringList names(const TSenderList &list)
{
    QStringList result;
    for (int i = 0; i < list.Count(); ++i)
        result << QStringLiteral("%1(%2)").arg(list.Item(i)->_senderProfil).arg(list.Item(i)->_senderProfilID);
    return result;
}

} // namespace

// An empty store loads only the default profile, selected at position 0, and storing it writes
// block 1 without any block 2.
TEST(SenderList, FirstStartStoresTheDefaultProfileAndNoEmptyBlock)
{
    MemoryProfiles store;
    TSenderList list;
    EXPECT_EQ(list.Load(store, kDefault), 0);
    EXPECT_EQ(names(list), QStringList{"Default(-5)"});
    list.Store(store, 0);
    EXPECT_EQ(store.values.value("SenderProfil1"), kDefault);
    EXPECT_EQ(store.values.value("SenderProfileID1"), "-5");
    EXPECT_TRUE(store.keysOf(2).isEmpty()) << store.keysOf(2).join(",").toStdString();
}

// A shorter list removes the blocks after its end: those of the longer list before and the empty
// ending block older versions stored, so no stale default id or empty profile stays behind.
TEST(SenderList, AShorterListLeavesNoBlockAfterItsEnd)
{
    MemoryProfiles store;
    store.add(1, "Sales", "0");
    store.add(2, "Support", "0");
    store.add(3, "Default", "-5");
    store.add(4, "", "0");     // an ending block of an older version
    store.add(12, "Far", "0"); // not part of the list: left alone
    TSenderList list;
    list.Load(store, kDefault);
    ASSERT_EQ(list.Count(), 3);
    // Removes Support, so the default moves from block 3 to block 2.
    list.Delete(1);
    list.Store(store, 0);
    EXPECT_EQ(store.values.value("SenderProfil2"), kDefault);
    EXPECT_EQ(store.values.value("SenderProfileID2"), "-5");
    // Block 3, now past the end, and the empty block 4, which Load did not count, are both gone.
    for (int index : {3, 4})
        EXPECT_TRUE(store.keysOf(index).isEmpty()) << index << ": " << store.keysOf(index).join(",").toStdString();
    EXPECT_EQ(store.values.value("SenderProfil12"), "Far");
    TSenderList again;
    again.Load(store, kDefault);
    EXPECT_EQ(names(again), QStringList({"Sales(0)", "Default(-5)"}));
}

TEST(SenderList, DeleteAndAddRoundTripKeepsUserProfilesAndOneDefault)
{
    MemoryProfiles store;
    store.add(1, "Sales", "0");
    store.add(2, "Default", "-5");
    store.add(3, "Support", "0");
    TSenderList list;
    ASSERT_EQ(list.Load(store, kDefault), 0);
    ASSERT_EQ(names(list), (QStringList{"Sales(0)", "Default(-5)", "Support(0)"}));

    // Sales goes, so Support moves to index 2, where the default's id -5 was stored
    list.Delete(0);
    // A new profile gets id 0 and lands after Support.
    list.Add(TSenderList::NewProfile("Billing"));
    list.Store(store, 0);

    TSenderList again;
    again.Load(store, kDefault);
    EXPECT_EQ(names(again), (QStringList{"Default(-5)", "Support(0)", "Billing(0)"}));

    // Removing Support leaves the one default beside Billing.
    again.Delete(1);
    again.Store(store, 0);
    TSenderList third;
    third.Load(store, kDefault);
    EXPECT_EQ(names(third), (QStringList{"Default(-5)", "Billing(0)"}));
}

TEST(SenderList, NewProfileStartsOnTheFirstTemplateAndEnclosure)
{
    const auto profile = TSenderList::NewProfile("Billing");
    EXPECT_EQ(profile->_senderProfilID, 0);
    EXPECT_EQ(profile->_defaultTemplate, "0");
    EXPECT_EQ(profile->_enclosuTemplate, "0");
}

TEST(SenderList, StoredDefaultPositionOutsideTheListSelectsTheFirst)
{
    MemoryProfiles store;
    store.add(1, "A", "0");
    store.add(2, "B", "0");
    store.add(3, "C", "-5");
    // Position 2 selects the third profile; a position past the end, a value that is not a number
    // or a negative value selects the first.
    for (const auto &[stored, selected] : {std::pair{"2", 2}, {"7", 0}, {"x", 0}, {"-1", 0}}) {
        store.SetDefaultProfil(stored);
        TSenderList list;
        EXPECT_EQ(list.Load(store, kDefault), selected) << stored;
    }
}

// With isNew at 0, each profile's DefaultTemplate is a position in the sorted template names and
// is rewritten as a position in the given list, so Sales's 0 is Alpha and becomes 3. The
// conversion sets the flag to 1 and stores the values, so a second call finds nothing to do and
// returns false.
TEST(SenderList, OldTemplateNumbersAreConvertedOnceAndStored)
{
    MemoryProfiles store;
    store.isNew = 0;
    store.add(1, "Sales", "0", "0"); // position 0 of the sorted list: "Alpha"
    store.add(2, "Default", "-5", "3");
    const QStringList templates{"Default", "None", "Zulu", "Alpha"};
    TSenderList list;
    list.Load(store, kDefault);
    ASSERT_TRUE(list.ConvertOldTemplateNumbers(store, store, templates, {"None"}, 0));
    EXPECT_EQ(list.Item(0)->_defaultTemplate, "3");
    EXPECT_EQ(list.Item(1)->_defaultTemplate, "3") << "the default profile keeps its values";
    EXPECT_EQ(store.isNew, 1);
    EXPECT_EQ(store.values.value("DefaultTemplate1"), "3");
    EXPECT_FALSE(list.ConvertOldTemplateNumbers(store, store, templates, {"None"}, 0));
}

// Shown in the current language, the default profile is stored with the name it had, or
// "Default" when it had none: a translated caption never reaches the settings.
TEST(SenderList, TheDefaultProfileKeepsItsStoredNameInEveryLanguage)
{
    const struct
    {
        const char *name;
        QString stored; // the default profile's stored name at index 2; empty: first start
        QString expected;
    } cases[] = {
        {"stored in English", "Default", "Default"},
        {"first start", "", "Default"},
        {"stored under another name", "Standard", "Standard"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryProfiles store;
        store.add(1, "Sales", "0");
        if (!c.stored.isEmpty())
            store.add(2, c.stored, "-5");
        TSenderList list;
        // Load shows the default under the caption it is given, here Standard, whatever name it
        // was stored with.
        list.Load(store, "Standard");
        ASSERT_EQ(names(list), (QStringList{"Sales(0)", "Standard(-5)"}));
        list.Store(store, 1);
        EXPECT_EQ(store.values.value("SenderProfil2"), c.expected);
        EXPECT_EQ(store.values.value("SenderProfileID2"), "-5");
        TSenderList again;
        again.Load(store, kDefault);
        EXPECT_EQ(names(again), (QStringList{"Sales(0)", "Default(-5)"}));
    }
}
