/*
 * Builds a read-only contact from one persona element of the global address list. After the base
 * item fields it reads the names, company and title from unprefixed child elements, then the first
 * SMTP address and the first number of each phone list. Saving always fails with a fixed text.
 */
#include "transports/ews/GALContact.h"

#include "transports/ews/EWSXml.h"

namespace {

struct TPhoneList
{
    const char *list;
    QString TGALContact::*field;
};

} // namespace

TGALContact::TGALContact(TEWSConnection *_EWSConnection, const QDomElement &node) : EWS::TContact(_EWSConnection)
{
    // A null node leaves the contact empty; the qualified call runs this class's loader directly.
    if (!node.isNull())
        TGALContact::LoadFromNode(node);
}

void TGALContact::LoadFromNode(const QDomElement &node)
{
    TBaseItem::LoadFromNode(node);
    const QDomElement personaId = node.firstChildElement(QStringLiteral("PersonaId"));
    // Without a PersonaId only the base fields are loaded, and all others keep their values.
    if (personaId.isNull())
        return;
    fID = ReadItemId(personaId);
    fDisplayName = EWSXml::ChildText(node, QStringLiteral("DisplayName"));
    fSurname = EWSXml::ChildText(node, QStringLiteral("Surname"));
    fGivenName = EWSXml::ChildText(node, QStringLiteral("GivenName"));
    fCompany = EWSXml::ChildText(node, QStringLiteral("CompanyName"));
    FTitle = EWSXml::ChildText(node, QStringLiteral("Title"));

    const QDomNodeList routingTypes = node.elementsByTagName(QStringLiteral("RoutingType"));
    // Stops at the first RoutingType whose trimmed text is SMTP in any case; the address is the
    // EmailAddress beside it under the same parent.
    for (int i = 0; i < routingTypes.size() && fEmail.isEmpty(); ++i) {
        const QDomElement routing = routingTypes.item(i).toElement();
        if (routing.text().trimmed().compare(QLatin1String("SMTP"), Qt::CaseInsensitive) == 0)
            fEmail = EWSXml::ChildText(routing.parentNode().toElement(), QStringLiteral("EmailAddress"));
    }

    static const TPhoneList kPhones[] = {
        {"WorkFaxes", &TGALContact::fBusinessFax},
        {"OtherFaxes", &TGALContact::fOtherFax},
        {"BusinessPhoneNumbers", &TGALContact::fBusinessPhone},
        {"MobilePhones", &TGALContact::fMobilePhone},
        {"HomeFaxes", &TGALContact::fHomeFax},
        {"HomePhones", &TGALContact::fHomePhone},
        {"OtherTelephones", &TGALContact::fOtherPhone},
        {"RadioPhones", &TGALContact::FRadioPhone},
        {"CallbackPhones", &TGALContact::FCallbackPhone},
        {"AssistantPhoneNumbers", &TGALContact::FAssistantPhone},
        {"TelexNumbers", &TGALContact::FTelex},
        {"TTYTDDPhoneNumbers", &TGALContact::FTTYTDDPhone},
        {"Pagers", &TGALContact::FPager},
        {"CarPhones", &TGALContact::FCarPhone},
        {"BusinessPhoneNumbers2", &TGALContact::FOfficePhone2},
        {"HomePhones2", &TGALContact::FHomePhone2},
        {"OrganizationMainPhones", &TGALContact::FCompanyPhone},
    };
    // Each field is overwritten: a missing list or number gives empty text, so an absent phone is
    // cleared. Only the first PhoneNumberAttributedValue of a list is read.
    for (const TPhoneList &phone : kPhones) {
        const QDomElement list = node.firstChildElement(QLatin1String(phone.list));
        this->*phone.field = list.firstChildElement(QStringLiteral("PhoneNumberAttributedValue"))
                                 .firstChildElement(QStringLiteral("Value"))
                                 .firstChildElement(QStringLiteral("Number"))
                                 .text();
    }
}

bool TGALContact::Save(QString &errorMessage)
{
    // Every save is refused, and this text is the only result.
    errorMessage = QStringLiteral("This contact is readonly.");
    return false;
}
