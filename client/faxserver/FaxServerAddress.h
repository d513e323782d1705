#pragma once

#include "commons_clients/records/SharedTypes.h"

#include <QString>
#include <QStringList>

// The recipient address of a fax order: the fax-server address from the settings with the typed
// fax numbers put in for "<TO>", or the numbers as display name in front of a plain mailbox address.
class TFaxServerAddress
{
public:
    static constexpr int kMaxLongAddressLength = 250;

    TFaxServerAddress(TTypeOfConnection connection, const QString &faxServerEMail, bool useLongEmailRecipientFormat)
        : m_connection(connection), _faxServerEMail(faxServerEMail), m_useLongFormat(useLongEmailRecipientFormat)
    {
    }

    // typedNumbers: the recipients line of the form ("030 1; Smith <040 2>").
    QString GetFaxServerRecipient(const QString &typedNumbers) const;
    QString BuildFaxServerAddress(const QStringList &pieces, const QString &typedNumbers) const;
    QString FormatLongEmailAddress(const QStringList &pieces, const QString &address) const;

    // Every "<TO>" of the address replaced by the numbers. Where "<TO>" is the local part (an "@"
    // follows) the numbers are quoted unless they form a dot-atom, so "030 123" stays one valid
    // address; elsewhere they are quoted when they hold a ";".
    static QString SubstituteNumbers(const QString &address, const QString &numbers);

private:
    // Mail systems addressed by SMTP take no angle brackets inside an address or display name.
    bool replacesBrackets() const { return m_connection == GMailConnection || m_connection == SMTPConnection; }
    QString numbersForAddress(const QString &typedNumbers) const;

    TTypeOfConnection m_connection;
    QString _faxServerEMail;
    bool m_useLongFormat;
};
