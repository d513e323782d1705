#pragma once

#include "transports/gmail/contacts/cpBirthday.h"
#include "transports/gmail/contacts/cpEvent.h"
#include "transports/gmail/contacts/cpGroupMembershipInfo.h"
#include "transports/gmail/contacts/cpRelation.h"
#include "transports/gmail/contacts/cpUserDefinedField.h"
#include "transports/gmail/contacts/cpWebsite.h"
#include "transports/gmail/feed/EntryLink.h"
#include "transports/gmail/feed/TextTag.h"
#include "transports/gmail/feed/gdEmail.h"
#include "transports/gmail/feed/gdIm.h"
#include "transports/gmail/feed/gdName.h"
#include "transports/gmail/feed/gdOrganization.h"
#include "transports/gmail/feed/gdPhoneNumber.h"
#include "transports/gmail/feed/gdStructuredPostalAddress.h"

#include <QDateTime>
#include <QList>

using TcpNickname = TTextTag;

// The Exchange transport has a contact type of the same name: each lives in its transport's namespace.
namespace GMail {

// One contact, read from an "entry" of the contacts feed. A failing gd element ends the reading
// with that element's exception.
class TContact
{
public:
    TContact() = default;
    explicit TContact(const QDomElement &entry) { ParseXML(entry); }

    QString Etag;
    QString ID;
    QDateTime Updated;
    TTextTag TagTitle;
    TTextTag TagContent;
    QList<TEntryLink> Links;
    TgdName TagName;
    TcpNickname TagNickName;
    TcpBirthday TagBirthDay;
    TgdOrganization TagOrganization;
    QList<TgdEmail> Emails;
    QList<TgdPhoneNumber> Phones;
    QList<TgdStructuredPostalAddress> PostalAddreses;
    QList<TcpEvent> Events;
    QList<TcpRelation> Relations;
    QList<TcpUserDefinedField> UserFields;
    QList<TcpWebsite> WebSites;
    QList<TcpGroupMembershipInfo> GroupMemberships;
    QList<TgdIm> IMs;

    void ParseXML(const QDomElement &entry);

    // The first e-mail marked primary, else the first one; empty without e-mails.
    QString PrimaryEmail() const;
    // The title, else the primary e-mail, else the nickname, else "NoName Contact".
    QString ContactName() const;
};

} // namespace GMail
