#pragma once

#include "client/compose/Profile.h"

#include <QString>

// One sender profile as the settings window edits it. The template fields hold positions in the
// window's template and enclosure lists, as decimal text; the id is -5 for the default profile
// and 0 for every other one.
class TSenderFields
{
public:
    TSenderFields(int profileId, const QString &profil, const QString &company, const QString &senderName,
                  const QString &telephone, const QString &fax, const QString &defaultTemplate,
                  const QString &enclosuTemplate, const QString &mobile)
        : _senderProfil(profil), _senderCompany(company), _senderName(senderName), _senderTelephone(telephone),
          _senderFax(fax), _defaultTemplate(defaultTemplate), _enclosuTemplate(enclosuTemplate), _senderMobile(mobile),
          _senderProfilID(profileId)
    {
    }

    bool IsDefault() const { return _senderProfilID == TProfile::kDefaultProfileId; }

    QString _senderProfil;
    QString _senderCompany;
    QString _senderName;
    QString _senderTelephone;
    QString _senderFax;
    QString _defaultTemplate;
    QString _enclosuTemplate;
    QString _senderMobile;
    int _senderProfilID = 0;
};
