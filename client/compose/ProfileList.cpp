/*
 * Builds the form's sender profiles from an IProfileStore's numbered slots, always ending with at
 * least one default profile (id -5) under the current language's name; the other methods convert
 * old template positions and resolve combo indexes.
 */
#include "client/compose/ProfileList.h"

#include <algorithm>

void TProfileList::LoadProfiles(IProfileStore &store, const QString &defaultProfileName)
{
    _profiles.clear();
    m_storedDefaultName.clear();
    bool ok = false;
    // A DefaultProfil that is no number gives -1; a number is kept as read, even when it is
    // outside the list.
    m_defaultIndex = store.DefaultProfil().trimmed().toInt(&ok);
    if (!ok)
        m_defaultIndex = -1;

    bool defaultFound = false;
    int index = 1;
    // Walks the slots from 1; the first slot left with an empty name ends the list, and index then
    // names that slot.
    for (;; ++index) {
        TProfile p;
        p.Profil = store.ProfileValue(QStringLiteral("SenderProfil"), index);
        const QString idText = store.ProfileValue(QStringLiteral("SenderProfileID"), index);
        p.Name = store.ProfileValue(QStringLiteral("SenderName"), index);
        p.Company = store.ProfileValue(QStringLiteral("SenderCompany"), index);
        p.Telephone = store.ProfileValue(QStringLiteral("SenderTelephone"), index);
        p.Fax = store.ProfileValue(QStringLiteral("SenderFax"), index);
        p.senderMobile = store.ProfileValue(QStringLiteral("SenderMobile"), index);
        p.DefaultTemplate = store.ProfileValue(QStringLiteral("DefaultTemplate"), index);
        p.EnclosuTemplate = store.ProfileValue(QStringLiteral("EnclosuTemplate"), index);
        bool idOk = false;
        p.ProfileID = idText.trimmed().toInt(&idOk);

        // An empty slot 1, or a slot 1 holding the default name with id 0, becomes the default and
        // gets id -5 written back.
        if (index == 1 && (p.Profil.isEmpty() || (idOk && p.ProfileID == 0 && p.Profil == defaultProfileName))) {
            p.ProfileID = TProfile::kDefaultProfileId;
            idOk = true;
            if (p.Profil.isEmpty())
                p.Profil = defaultProfileName;
            store.SetProfileSenderProfileID(1, QString::number(TProfile::kDefaultProfileId));
        }
        // Every slot with id -5 shows the default's name, so even a nameless one does not end the
        // walk; only the first one's stored name is kept.
        if (idOk && p.ProfileID == TProfile::kDefaultProfileId) {
            if (!defaultFound)
                m_storedDefaultName = store.ProfileValue(QStringLiteral("SenderProfil"), index);
            p.Profil = defaultProfileName; // always shown in the current language
            defaultFound = true;
        }
        if (p.Profil.isEmpty())
            break;
        if (idOk) // a profile whose id is no number is skipped
            _profiles.append(p);
    }
    if (!defaultFound) {
        TProfile p;
        p.Profil = defaultProfileName;
        p.ProfileID = TProfile::kDefaultProfileId;
        p.DefaultTemplate = QStringLiteral("0");
        p.EnclosuTemplate = QStringLiteral("0");
        _profiles.append(p);
        // The id lands in the empty slot where the walk stopped, for example slot 3 when slots 1
        // and 2 hold named profiles.
        store.SetProfileSenderProfileID(index, QString::number(TProfile::kDefaultProfileId));
    }
}

namespace {

void remap(QString &position, const QStringList &shown)
{
    // Shown <Default>, b, A sorts to <Default>, A, b, so old position "1" (A) becomes "2"; text
    // that is no number counts as 0.
    QStringList sorted = shown;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    bool ok = false;
    int old = position.trimmed().toInt(&ok);
    if (!ok)
        old = 0;
    if (old < 0 || old >= sorted.size())
        return; // a position outside the list stays as it is
    const int now = shown.indexOf(sorted[old]);
    if (now > 0)
        position = QString::number(now);
}

} // namespace

bool TProfileList::RemapProfileTemplateIndexes(const QStringList &coverSheets, const QStringList &enclosures,
                                               int isNewProfilesList)
{
    // Nothing changes when the store marks the list as new, or when there are at most two cover
    // sheets and fewer than two enclosures.
    if (isNewProfilesList != 0 || !(coverSheets.size() > 2 || enclosures.size() >= 2))
        return false;
    for (TProfile &p : _profiles) {
        // The default profile's positions are the lists' first entries, never stored ones: remapped, its
        // "0" would land wherever the language sorts "<No cover sheet>" before "<Default>".
        if (p.ProfileID == TProfile::kDefaultProfileId)
            continue;
        remap(p.DefaultTemplate, coverSheets);
        remap(p.EnclosuTemplate, enclosures);
    }
    return true;
}

TProfile TProfileList::ProfileAt(int index, const TProfile &profileFromOutside) const
{
    if (index >= 0 && index < _profiles.size())
        return _profiles[index];
    // A negative or too large index gives a cleared profile, with id 0 and both template ids -1.
    if (index == _profiles.size())
        return profileFromOutside;
    TProfile cleared;
    cleared.Clear();
    return cleared;
}
