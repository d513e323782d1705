/*
 * Holds a contact of a mailbox contacts folder and writes it back through EWS. Custom fields get
 * empty values when the contact is made, and loading keeps only extended properties with those
 * names. Save checks read-only and the connection first. It then runs Create, a CreateItem into
 * the parent folder, for a new contact, or Update, an UpdateItem that overwrites names, company,
 * email and seven phones, for an existing one. Both send one request, parse the reply, and on
 * success take the item id from the reply's first t:ItemId.
 */
#include "transports/ews/LocalContact.h"

#include "transports/ews/EWSConnection.h"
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
    : EWS::TContact(_EWSConnection)
{
    // Seeded before loading, since LoadFromNode keeps only extended properties whose names are
    // already present.
    AddCustomFields(customFields);
    if (!node.isNull())
        TLocalContact::LoadFromNode(node);
}

TLocalContact::TLocalContact(TEWSConnection *_EWSConnection, const QList<TContactCustomField> &customFields,
                             const TItemID &parentFolderId)
    : EWS::TContact(_EWSConnection)
{
    AddCustomFields(customFields);
    // A new contact for that folder; having a parent folder is what makes it writable.
    FParentFolderID = parentFolderId;
}

void TLocalContact::AddCustomFields(const QList<TContactCustomField> &customFields)
{
    // Each field starts with an empty value, keyed by its name.
    for (const TContactCustomField &field : customFields)
        FCustomFieldValues.insert(field.Name, {field, QString()});
}

void TLocalContact::LoadFromNode(const QDomElement &node)
{
    TBaseItem::LoadFromNode(node);
    // Reply elements carry the t: prefix and are matched by that full name.
    fDisplayName = EWSXml::ChildText(node, QStringLiteral("t:DisplayName"));
    fSurname = EWSXml::ChildText(node, QStringLiteral("t:Surname"));
    fGivenName = EWSXml::ChildText(node, QStringLiteral("t:GivenName"));
    fCompany = EWSXml::ChildText(node, QStringLiteral("t:CompanyName"));
    const QDomElement addresses = node.firstChildElement(QStringLiteral("t:EmailAddresses"));
    // The first entry is taken whatever its Key.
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
    // Keys are compared against the table without regard to case; unknown keys are ignored, and
    // phones missing from the reply keep their previous values.
    for (QDomElement entry = phones.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
        const QString key = entry.attribute(QStringLiteral("Key"));
        for (const TPhoneKey &phone : kPhones) {
            if (key.compare(QLatin1String(phone.key), Qt::CaseInsensitive) == 0) {
                this->*phone.field = entry.text();
                break;
            }
        }
    }

    // Searched among all descendants, not only direct children.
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

QByteArray TLocalContact::ExtendedProperty(const TContactCustomFieldValue &value) const
{
    // The value is escaped; the field URI comes from the field id as it stands.
    return "<t:ExtendedProperty>" + value.Id.ExtendedFieldUri() + "<t:Value>" + EWSXml::Escaped(value.Value) +
           "</t:Value></t:ExtendedProperty>";
}

bool TLocalContact::Save(QString &errorMessage)
{
    // Read-only is checked before the connection, so a contact without a parent folder gets the
    // read-only text even when unconnected.
    if (ReadOnly()) {
        errorMessage = QStringLiteral("This contact is readonly.");
        return false;
    }
    if (!fEWSConnection) {
        errorMessage = NoConnectionText();
        return false;
    }
    // IsExist picks between creating and updating.
    return IsExist() ? Update(errorMessage) : Create(errorMessage);
}

bool TLocalContact::Create(QString &errorMessage)
{
    QByteArray properties;
    // Every custom field goes into the new item, empty ones included.
    for (const TContactCustomFieldValue &value : std::as_const(FCustomFieldValues))
        properties += ExtendedProperty(value);
    // Thirteen %s slots are filled in order: the folder id, the extended properties, then the
    // escaped given name, company, email, seven phones and surname. Empty values are written as
    // empty elements.
    const QByteArray request = EWSXml::Envelope(EWSXml::Format(
        "<m:CreateItem MessageDisposition=\"SaveOnly\"><m:SavedItemFolderId>%s</m:SavedItemFolderId><m:Items>"
        "<t:Contact>%s<t:GivenName>%s</t:GivenName><t:CompanyName>%s</t:CompanyName><t:EmailAddresses>"
        "<t:Entry Key=\"EmailAddress1\">%s</t:Entry></t:EmailAddresses><t:PhoneNumbers>"
        "<t:Entry Key=\"BusinessFax\">%s</t:Entry><t:Entry Key=\"BusinessPhone\">%s</t:Entry>"
        "<t:Entry Key=\"HomeFax\">%s</t:Entry><t:Entry Key=\"MobilePhone\">%s</t:Entry>"
        "<t:Entry Key=\"OtherFax\">%s</t:Entry><t:Entry Key=\"HomePhone\">%s</t:Entry>"
        "<t:Entry Key=\"OtherTelephone\">%s</t:Entry></t:PhoneNumbers><t:Surname>%s</t:Surname></t:Contact>"
        "</m:Items></m:CreateItem>",
        {EWSXml::Format("<t:FolderId %s/>", {ItemIdAttributes(FParentFolderID)}), properties,
         EWSXml::Escaped(fGivenName), EWSXml::Escaped(fCompany), EWSXml::Escaped(fEmail), EWSXml::Escaped(fBusinessFax),
         EWSXml::Escaped(fBusinessPhone), EWSXml::Escaped(fHomeFax), EWSXml::Escaped(fMobilePhone),
         EWSXml::Escaped(fOtherFax), EWSXml::Escaped(fHomePhone), EWSXml::Escaped(fOtherPhone),
         EWSXml::Escaped(fSurname)}));
    // The reply is checked for an error before the new id is read.
    const QString reply = fEWSConnection->GetData(request);
    const QDomDocument replyDocument = EWSXml::Parse(reply);
    if (TEWSConnection::IsError(replyDocument, reply, errorMessage))
        return false;
    // The new item's id and change key replace fID, so the next Save updates this item.
    fID = ReadItemId(EWSXml::FirstElement(replyDocument, QStringLiteral("t:ItemId")));
    return true;
}

namespace {

// A change of one indexed field: deleted when empty, else set inside its container.
QByteArray IndexedFieldChange(const QByteArray &fieldUri, const QByteArray &container, const QByteArray &key,
                              const QString &value)
{
    // Example: key OtherFax with an empty value gives a DeleteItemField for that index; with a
    // value it gives a SetItemField holding t:PhoneNumbers with one escaped Entry keyed OtherFax.
    const QByteArray uri = EWSXml::Format("<t:IndexedFieldURI FieldURI=\"%s\" FieldIndex=\"%s\"/>", {fieldUri, key});
    if (value.isEmpty())
        return EWSXml::Format("<t:DeleteItemField>%s</t:DeleteItemField>", {uri});
    return EWSXml::Format("<t:SetItemField>%s<t:Contact>%s</t:Contact></t:SetItemField>",
                          {uri, EWSXml::Format("<%s><t:Entry Key=\"%s\">%s</t:Entry></%s>",
                                               {container, key, EWSXml::Escaped(value), container})});
}

} // namespace

bool TLocalContact::Update(QString &errorMessage)
{
    QByteArray properties;
    // Each custom field is set, even when its value is empty.
    for (const TContactCustomFieldValue &value : std::as_const(FCustomFieldValues))
        properties += EWSXml::Format("<t:SetItemField>%s<t:Contact>%s</t:Contact></t:SetItemField>",
                                     {value.Id.ExtendedFieldUri(), ExtendedProperty(value)});
    // References to the members, in the order of their %s slots after the email change.
    const struct
    {
        const char *key;
        const QString &value;
    } phones[] = {{"BusinessFax", fBusinessFax},  {"BusinessPhone", fBusinessPhone}, {"HomeFax", fHomeFax},
                  {"MobilePhone", fMobilePhone},  {"OtherFax", fOtherFax},           {"HomePhone", fHomePhone},
                  {"OtherTelephone", fOtherPhone}};
    // Item id, properties, given name, company and the email change; seven phones and the surname
    // follow, making thirteen arguments for the thirteen slots of the format.
    QList<QByteArray> arguments{
        EWSXml::Format("<t:ItemId %s/>", {ItemIdAttributes(fID)}), properties, EWSXml::Escaped(fGivenName),
        EWSXml::Escaped(fCompany),
        IndexedFieldChange("contacts:EmailAddress", "t:EmailAddresses", "EmailAddress1", fEmail)};
    for (const auto &phone : phones)
        arguments << IndexedFieldChange("contacts:PhoneNumber", "t:PhoneNumbers", phone.key, phone.value);
    arguments << EWSXml::Escaped(fSurname);
    // Given name, company and surname are always set, even to empty text, while an empty email or
    // phone is deleted.
    const QByteArray request = EWSXml::Envelope(EWSXml::Format(
        "<m:UpdateItem MessageDisposition=\"SaveOnly\" ConflictResolution=\"AlwaysOverwrite\"><m:ItemChanges>"
        "<t:ItemChange>%s<t:Updates>%s<t:SetItemField><t:FieldURI FieldURI=\"contacts:GivenName\" /><t:Contact>"
        "<t:GivenName>%s</t:GivenName></t:Contact></t:SetItemField><t:SetItemField><t:FieldURI "
        "FieldURI=\"contacts:CompanyName\" /><t:Contact><t:CompanyName>%s</t:CompanyName></t:Contact>"
        "</t:SetItemField>%s%s%s%s%s%s%s%s<t:SetItemField><t:FieldURI FieldURI=\"contacts:Surname\" /><t:Contact>"
        "<t:Surname>%s</t:Surname></t:Contact></t:SetItemField></t:Updates></t:ItemChange></m:ItemChanges>"
        "</m:UpdateItem>",
        arguments));
    const QString reply = fEWSConnection->GetData(request);
    const QDomDocument replyDocument = EWSXml::Parse(reply);
    if (TEWSConnection::IsError(replyDocument, reply, errorMessage))
        return false;
    // The id is read again from the reply, replacing fID with what the server returned.
    fID = ReadItemId(EWSXml::FirstElement(replyDocument, QStringLiteral("t:ItemId")));
    return true;
}
