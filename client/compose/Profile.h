#pragma once

#include <QString>

// One sender profile of the compose form.
struct TProfile
{
    static constexpr int kDefaultProfileId = -5;

    QString Profil;
    QString Company;
    QString Telephone;
    QString Fax;
    QString Name;
    QString DefaultTemplate; // position in the cover-sheet list, as decimal text
    QString EnclosuTemplate; // position in the enclosure list, as decimal text
    QString senderMobile;
    int ProfileID = 0;
    int DefaultTemplateID = -1;
    int EnclosuTemplateID = -1;

    void Clear()
    {
        const int id = ProfileID;
        *this = TProfile();
        ProfileID = id;
    }
    bool IsClean() const
    {
        return Company.isEmpty() && Telephone.isEmpty() && Fax.isEmpty() && Name.isEmpty() &&
               DefaultTemplate.isEmpty() && EnclosuTemplate.isEmpty() && senderMobile.isEmpty() &&
               DefaultTemplateID == -1 && EnclosuTemplateID == -1;
    }
};
