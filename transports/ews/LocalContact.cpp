#include "transports/ews/LocalContact.h"

#include "transports/ews/EWSXml.h"

namespace {

struct TPhoneKey
{
    const char *key;
    QString TLocalContact::*field;
};

} // namespace

TLocalContact::TLocalContact(TEWSConnection *_EWSConnection, const QList<TContactCustomField> &customFields,
                             const QDomElement &node)
    : TContact(_EWSConnection)
{
    AddCustomFields(customFields);
    if (!node.isNull())
        TLocalContact::LoadFromNode(node);
}

TLocalContact::TLocalContact(TEWSConnection *_EWSConnection, const QList<TContactCustomField> &customFields,
                             const TItemID &parentFolderId)
    : TContact(_EWSConnection)
{
    AddCustomFields(customFields);
    FParentFolderID = parentFolderId;
}

void TLocalContact::AddCustomFields(const QList<TContactCustomField> &customFields)
{
    for (const TContactCustomField &field : customFields)
        FCustomFieldValues.insert(field.Name, {field, QString()});
}

void TLocalContact::LoadFromNode(const QDomElement &node)
{
    TBaseItem::LoadFromNode(node);
    fDisplayName = EWSXml::ChildText(node, QStringLiteral("t:DisplayName"));
    fSurname = EWSXml::ChildText(node, QStringLiteral("t:Surname"));
    fGivenName = EWSXml::ChildText(node, QStringLiteral("t:GivenName"));
    fCompany = EWSXml::ChildText(node, QStringLiteral("t:CompanyName"));
    const QDomElement addresses = node.firstChildElement(QStringLiteral("t:EmailAddresses"));
    if (!addresses.isNull())
        fEmail = addresses.firstChildElement().text();
    NormalizeEmail();

    static const TPhoneKey kPhones[] = {
        {"BusinessFax", &TLocalContact::fBusinessFax},
        {"OtherFax", &TLocalContact::fOtherFax},
        {"BusinessPhone", &TLocalContact::fBusinessPhone},
        {"MobilePhone", &TLocalContact::fMobilePhone},
        {"HomeFax", &TLocalContact::fHomeFax},
        {"HomePhone", &TLocalContact::fHomePhone},
        {"OtherTelephone", &TLocalContact::fOtherPhone},
        {"RadioPhone", &TLocalContact::FRadioPhone},
        {"Callback", &TLocalContact::FCallbackPhone},
        {"AssistantPhone", &TLocalContact::FAssistantPhone},
        {"Telex", &TLocalContact::FTelex},
        {"TtyTddPhone", &TLocalContact::FTTYTDDPhone},
        {"Pager", &TLocalContact::FPager},
        {"CarPhone", &TLocalContact::FCarPhone},
        {"BusinessPhone2", &TLocalContact::FOfficePhone2},
        {"HomePhone2", &TLocalContact::FHomePhone2},
        {"CompanyMainPhone", &TLocalContact::FCompanyPhone},
    };
    const QDomElement phones = node.firstChildElement(QStringLiteral("t:PhoneNumbers"));
    for (QDomElement entry = phones.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
        const QString key = entry.attribute(QStringLiteral("Key"));
        for (const TPhoneKey &phone : kPhones) {
            if (key.compare(QLatin1String(phone.key), Qt::CaseInsensitive) == 0) {
                this->*phone.field = entry.text();
                break;
            }
        }
    }

    const QDomNodeList properties = node.elementsByTagName(QStringLiteral("t:ExtendedProperty"));
    for (int i = 0; i < properties.size(); ++i) {
        const QDomElement property = properties.item(i).toElement();
        const QString name = EWSXml::Attribute(property.firstChildElement(QStringLiteral("t:ExtendedFieldURI")),
                                               QStringLiteral("PropertyName"));
        // Only the fields asked for are kept; a stray property of the reply is not one of them.
        if (FCustomFieldValues.contains(name))
            SetCustomFieldValue(name, EWSXml::ChildText(property, QStringLiteral("t:Value")));
    }
}
