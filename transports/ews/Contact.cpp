/*
 * Derives a contact's display text, reads and writes its custom field values by name, and copies
 * the stored fields from another contact. It also tidies the e-mail address before use, asking the
 * server to resolve it when it is not a plain address.
 */
#include "transports/ews/Contact.h"

#include <QRegularExpression>

#include <stdexcept>

QString EWS::TContact::DisplayName() const
{
    if (!fDisplayName.isEmpty())
        return fDisplayName;
    // "Ann" with no surname gives "Ann ", and a contact with neither name gives a single space.
    return fGivenName + QLatin1Char(' ') + fSurname;
}

QString EWS::TContact::GetCustomFieldValue(const QString &name) const
{
    const auto found = FCustomFieldValues.constFind(name);
    return found == FCustomFieldValues.constEnd() ? QString() : found->Value;
}

void EWS::TContact::SetCustomFieldValue(const QString &name, const QString &Value)
{
    // Only names already in the map can be set; this never adds a value.
    const auto found = FCustomFieldValues.find(name);
    if (found == FCustomFieldValues.end())
        throw std::invalid_argument("Custom field doesn't found.");
    found->Value = Value;
}

void EWS::TContact::Assign(const TContact &source)
{
    // The extra numbers such as FTelex, FTitle and FPager are not copied and keep this contact's
    // values.
    fID = source.fID;
    FParentFolderID = source.FParentFolderID;
    fEWSConnection = source.fEWSConnection;
    fIsExist = source.fIsExist;
    fDisplayName = source.fDisplayName;
    fSurname = source.fSurname;
    fGivenName = source.fGivenName;
    fCompany = source.fCompany;
    fEmail = source.fEmail;
    fBusinessFax = source.fBusinessFax;
    fOtherFax = source.fOtherFax;
    fBusinessPhone = source.fBusinessPhone;
    fMobilePhone = source.fMobilePhone;
    fHomeFax = source.fHomeFax;
    fHomePhone = source.fHomePhone;
    fOtherPhone = source.fOtherPhone;
    FCustomFieldValues = source.FCustomFieldValues;
}

void EWS::TContact::NormalizeEmail()
{
    static const QRegularExpression plainAddress(
        QStringLiteral(R"(\A[a-zA-Z0-9][\w.-]*[a-zA-Z0-9]@[\w.-]*[a-zA-Z0-9]\.[a-zA-Z]{2,7}\z)"));
    // The prefix test is case-sensitive, so "smtp:" stays in the address.
    if (fEmail.startsWith(QLatin1String("SMTP:")))
        fEmail.remove(0, 5);
    if (fEmail.isEmpty() || plainAddress.match(fEmail).hasMatch())
        return;
    QString resolved;
    QString error;
    // A failed resolve keeps the address as it was and drops the error text.
    if (ResolveEmail(fEmail, resolved, error))
        fEmail = resolved;
}
