#pragma once

#include "transports/ews/BaseItem.h"
#include "transports/ews/ContactCustomField.h"

#include <QList>
#include <QMap>

// The Gmail transport has a contact type of the same name: each lives in its transport's namespace.
namespace EWS {

// A contact of the EWS object model: a mailbox contact or a person of the global address list.
class TContact : public TBaseItem
{
public:
    using TBaseItem::TBaseItem;

    // The display name, or given name and surname when there is none.
    QString DisplayName() const;
    QString GivenName() const { return fGivenName; }
    QString Surname() const { return fSurname; }
    QString Company() const { return fCompany; }
    QString Email() const { return fEmail; }
    QString BusinessPhone() const { return fBusinessPhone; }
    QString MobilePhone() const { return fMobilePhone; }
    QString BusinessFax() const { return fBusinessFax; }
    QString HomeFax() const { return fHomeFax; }
    QString OtherFax() const { return fOtherFax; }
    QString HomePhone() const { return fHomePhone; }
    QString OtherPhone() const { return fOtherPhone; }
    QString Telex() const { return FTelex; }
    QString AssistantPhone() const { return FAssistantPhone; }
    QString HomePhone2() const { return FHomePhone2; }
    QString TTYTDDPhone() const { return FTTYTDDPhone; }
    QString Title() const { return FTitle; }
    QString OfficePhone2() const { return FOfficePhone2; }
    QString CallbackPhone() const { return FCallbackPhone; }
    QString RadioPhone() const { return FRadioPhone; }
    QString CarPhone() const { return FCarPhone; }
    QString Pager() const { return FPager; }
    QString CompanyPhone() const { return FCompanyPhone; }
    void SetGivenName(const QString &value) { fGivenName = value; }
    void SetSurname(const QString &value) { fSurname = value; }
    void SetCompany(const QString &value) { fCompany = value; }
    void SetEmail(const QString &value) { fEmail = value; }
    void SetBusinessPhone(const QString &value) { fBusinessPhone = value; }
    void SetMobilePhone(const QString &value) { fMobilePhone = value; }
    void SetBusinessFax(const QString &value) { fBusinessFax = value; }
    void SetHomeFax(const QString &value) { fHomeFax = value; }
    void SetOtherFax(const QString &value) { fOtherFax = value; }
    void SetHomePhone(const QString &value) { fHomePhone = value; }
    void SetOtherPhone(const QString &value) { fOtherPhone = value; }
    virtual bool ReadOnly() const = 0;
    // Creates the contact in its folder, or updates the one that exists.
    virtual bool Save(QString &errorMessage) = 0;

    // Ids, connection, names, e-mail, the seven main numbers and the custom values of the source.
    void Assign(const TContact &source);

    // Empty for a name that is not a custom field of the contact.
    QString GetCustomFieldValue(const QString &name) const;
    // Throws for a name that is not a custom field of the contact.
    void SetCustomFieldValue(const QString &name, const QString &Value);

protected:
    // Drops a leading "SMTP:"; an address that is no plain e-mail address is resolved by the server.
    void NormalizeEmail();

    QString fDisplayName;
    QString fSurname;
    QString fGivenName;
    QString fCompany;
    QString fEmail;
    QString fBusinessFax;
    QString fOtherFax;
    QString fBusinessPhone;
    QString fMobilePhone;
    QString fHomeFax;
    QString fHomePhone;
    QString fOtherPhone;
    QMap<QString, TContactCustomFieldValue> FCustomFieldValues;
    QString FRadioPhone;
    QString FCallbackPhone;
    QString FAssistantPhone;
    QString FTitle;
    QString FTelex;
    QString FTTYTDDPhone;
    QString FPager;
    QString FCarPhone;
    QString FOfficePhone2;
    QString FHomePhone2;
    QString FCompanyPhone;
};

} // namespace EWS
