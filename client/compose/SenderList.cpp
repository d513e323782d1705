/*
 * Keeps the settings window's sender profiles in memory and moves them to and from the stored
 * Profile section. Load fills the items through a TProfileList, which supplies the default profile
 * and its stored name. Store writes each item as a numbered block, removes stale blocks behind the
 * list and records the selected position. ConvertOldTemplateNumbers remaps the template positions
 * of the loaded items and then calls Store.
 */
#include "client/compose/SenderList.h"

namespace {

// bound of the stored blocks looked at after the end of the list
constexpr int kMaxStaleProfiles = 1000;

std::unique_ptr<TSenderFields> fromProfile(const TProfile &p)
{
    // The arguments must follow the order of the TSenderFields constructor: id, name, company,
    // sender name, telephone, fax, the two templates, then mobile.
    return std::make_unique<TSenderFields>(p.ProfileID, p.Profil, p.Company, p.Name, p.Telephone, p.Fax,
                                           p.DefaultTemplate, p.EnclosuTemplate, p.senderMobile);
}

} // namespace

int TSenderList::Load(IProfileStore &store, const QString &defaultProfileName)
{
    // Clearing first keeps a repeated Load from adding the profiles twice.
    Clear();
    TProfileList list;
    list.LoadProfiles(store, defaultProfileName);
    // Store uses this to write the default profile under the name it was read with.
    m_storedDefaultName = list.StoredDefaultName();
    for (const TProfile &p : list.Profiles())
        Add(fromProfile(p));
    const int selected = list.DefaultIndex();
    // For example, with three profiles a stored default of 5 selects position 0.
    return selected >= 0 && selected < Count() ? selected : 0;
}

bool TSenderList::ConvertOldTemplateNumbers(IProfileStore &store, IProfileWriter &writer, const QStringList &templates,
                                            const QStringList &enclosures, int selected)
{
    TProfileList list;
    QList<TProfile> profiles;
    // Only the two template fields go into the temporary list, in the items' order, so position i
    // in both lists is the same profile.
    for (const auto &item : m_items) {
        TProfile p;
        p.DefaultTemplate = item->_defaultTemplate;
        p.EnclosuTemplate = item->_enclosuTemplate;
        profiles.append(p);
    }
    list.SetProfiles(profiles);
    // When the remap returns false, the items, the flag and the stored profiles are all left
    // untouched.
    if (!list.RemapProfileTemplateIndexes(templates, enclosures, store.IsNewProfilesList()))
        return false;
    for (int i = 0; i < Count(); ++i) {
        if (m_items[std::size_t(i)]->IsDefault())
            continue;
        m_items[std::size_t(i)]->_defaultTemplate = list.Profiles()[i].DefaultTemplate;
        m_items[std::size_t(i)]->_enclosuTemplate = list.Profiles()[i].EnclosuTemplate;
    }
    writer.SetIsNewProfilesList(1);
    Store(writer, selected);
    return true;
}

void TSenderList::Store(IProfileWriter &writer, int selected) const
{
    // A blank stored name falls back to kStoredDefaultName.
    const QString storedDefaultName =
        m_storedDefaultName.trimmed().isEmpty() ? QString::fromLatin1(kStoredDefaultName) : m_storedDefaultName;
    auto write = [&writer, &storedDefaultName](int index, const TSenderFields &f) {
        writer.SetProfileValue(QStringLiteral("SenderProfil"), index,
                               f.IsDefault() ? storedDefaultName : f._senderProfil);
        writer.SetProfileValue(QStringLiteral("SenderProfileID"), index, QString::number(f._senderProfilID));
        writer.SetProfileValue(QStringLiteral("SenderCompany"), index, f._senderCompany);
        writer.SetProfileValue(QStringLiteral("SenderTelephone"), index, f._senderTelephone);
        writer.SetProfileValue(QStringLiteral("SenderFax"), index, f._senderFax);
        writer.SetProfileValue(QStringLiteral("SenderName"), index, f._senderName);
        writer.SetProfileValue(QStringLiteral("DefaultTemplate"), index, f._defaultTemplate);
        writer.SetProfileValue(QStringLiteral("EnclosuTemplate"), index, f._enclosuTemplate);
        writer.SetProfileValue(QStringLiteral("SenderMobile"), index, f._senderMobile);
    };
    for (int k = 0; k < Count(); ++k)
        write(k + 1, *m_items[std::size_t(k)]);
    // The list ends at the first index without a name: the blocks after it (of a longer list before,
    // or empty ending blocks written by older versions) are removed, so that neither an empty block
    // nor a stale id that would make a later profile the default stays behind.
    for (int index = Count() + 1; index <= Count() + kMaxStaleProfiles; ++index)
        if (!writer.RemoveProfile(index))
            break;
    writer.SetDefaultProfil(QString::number(selected));
}

std::unique_ptr<TSenderFields> TSenderList::NewProfile(const QString &name)
{
    // Id 0 marks an ordinary profile, and "0" for each template selects the first entry of its
    // list.
    return std::make_unique<TSenderFields>(0, name, QString(), QString(), QString(), QString(), QStringLiteral("0"),
                                           QStringLiteral("0"), QString());
}

int TSenderList::IndexOf(const QString &name) const
{
    // When names repeat, the first exact, case-sensitive match wins.
    for (int i = 0; i < Count(); ++i)
        if (m_items[std::size_t(i)]->_senderProfil == name)
            return i;
    return -1;
}
