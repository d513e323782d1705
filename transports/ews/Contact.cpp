#include "transports/ews/Contact.h"

#include <QRegularExpression>

#include <stdexcept>

QString TContact::DisplayName() const
{
    if (!fDisplayName.isEmpty())
        return fDisplayName;
    return fGivenName + QLatin1Char(' ') + fSurname;
}

QString TContact::GetCustomFieldValue(const QString &name) const
{
    const auto found = FCustomFieldValues.constFind(name);
    return found == FCustomFieldValues.constEnd() ? QString() : found->Value;
}

void TContact::SetCustomFieldValue(const QString &name, const QString &Value)
{
    const auto found = FCustomFieldValues.find(name);
    if (found == FCustomFieldValues.end())
        throw std::invalid_argument("Custom field doesn't found.");
    found->Value = Value;
}

void TContact::NormalizeEmail()
{
    static const QRegularExpression plainAddress(
        QStringLiteral(R"(\A[a-zA-Z0-9][\w.-]*[a-zA-Z0-9]@[\w.-]*[a-zA-Z0-9]\.[a-zA-Z]{2,7}\z)"));
    if (fEmail.startsWith(QLatin1String("SMTP:")))
        fEmail.remove(0, 5);
    if (fEmail.isEmpty() || plainAddress.match(fEmail).hasMatch())
        return;
    QString resolved;
    QString error;
    if (ResolveEmail(fEmail, resolved, error))
        fEmail = resolved;
}
