/*
 * Fills a contact from one feed entry. Repeated gd and gContact elements are gathered into lists
 * by their exact tag names. Single-valued children are matched case-insensitively, and the Atom
 * ones are accepted with or without an "atom:" prefix. ParseXML resets the object first, so
 * parsing again never mixes two entries. PrimaryEmail and ContactName then derive display values
 * from the parsed fields.
 */
#include "transports/gmail/contacts/Contact.h"

#include "transports/gmail/feed/FeedDateTime.h"
#include "transports/gmail/feed/GdElement.h"

namespace {

// Appends one Element built from each direct child named exactly name, in document order; matches
// nested deeper are not visited.
template <typename Element> void readAll(const QDomElement &entry, const QString &name, QList<Element> &into)
{
    for (QDomElement child = entry.firstChildElement(name); !child.isNull(); child = child.nextSiblingElement(name))
        into.append(Element(child));
}

} // namespace

void GMail::TContact::ParseXML(const QDomElement &entry)
{
    *this = TContact();
    Etag = entry.attribute(QStringLiteral("gd:etag"));
    ID = entry.firstChildElement(QStringLiteral("id")).text();

    readAll(entry, GdElement::XmlName(gd_email), Emails);
    readAll(entry, GdElement::XmlName(gd_phoneNumber), Phones);
    readAll(entry, GdElement::XmlName(gd_im), IMs);
    readAll(entry, GdElement::XmlName(gd_structuredPostalAddress), PostalAddreses);
    readAll(entry, CpElement::XmlName(cp_event), Events);
    readAll(entry, CpElement::XmlName(cp_relation), Relations);
    readAll(entry, CpElement::XmlName(cp_userDefinedField), UserFields);
    readAll(entry, CpElement::XmlName(cp_website), WebSites);
    readAll(entry, CpElement::XmlName(cp_groupMembershipInfo), GroupMemberships);
    readAll(entry, QStringLiteral("link"), Links);

    // Lowercased once so that the loop below can compare each child's lowercased name; a repeated
    // single element is parsed again into the same field.
    const QString name = GdElement::XmlName(gd_name).toLower();
    const QString organization = GdElement::XmlName(gd_organization).toLower();
    const QString birthday = CpElement::XmlName(cp_birthday).toLower();
    const QString nickname = CpElement::XmlName(cp_nickname).toLower();
    for (QDomElement child = entry.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString childName = child.nodeName().toLower();
        if (childName == QLatin1String("updated") || childName == QLatin1String("atom:updated"))
            Updated = FeedDateTime::ParseFeedDateTime(child.text());
        else if (childName == QLatin1String("title") || childName == QLatin1String("atom:title"))
            TagTitle.ParseXML(child);
        else if (childName == QLatin1String("content") || childName == QLatin1String("atom:content"))
            TagContent.ParseXML(child);
        else if (childName == name)
            TagName.ParseXML(child);
        else if (childName == organization)
            TagOrganization.ParseXML(child);
        else if (childName == birthday)
            TagBirthDay.ParseXML(child);
        else if (childName == nickname)
            TagNickName.ParseXML(child);
    }
}

QString GMail::TContact::PrimaryEmail() const
{
    for (const TgdEmail &email : Emails)
        if (email.Primary)
            return email.Address;
    // Without a primary flag the first address wins: two unflagged e-mails give the first one, and
    // no e-mails give an empty string.
    return Emails.isEmpty() ? QString() : Emails.first().Address;
}

QString GMail::TContact::ContactName() const
{
    if (!TagTitle.Value.isEmpty())
        return TagTitle.Value;
    const QString email = PrimaryEmail();
    if (!email.isEmpty())
        return email;
    if (!TagNickName.Value.isEmpty())
        return TagNickName.Value;
    // Reached only when title, e-mail and nickname are all empty, so the name shown is never
    // blank.
    return QStringLiteral("NoName Contact");
}
