/*
 * Implements the Gmail transport layer: mail goes out through Gmail's SMTP server with an OAuth
 * access token, and contacts come from the account through a TGoogleContact client. Every network
 * operation first asks the shared TGMailConnector for a session, whose text is the access token,
 * then passes that token on. Address books are the account's contact groups, with AllBookName
 * standing for all contacts when there are none. ReadBook turns each contact into an entry with
 * the five fields of kFields.
 */
#include "transports/gmail/GMailTransport.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "transports/addressbooks/AddressBookEntries.h"
#include "transports/addressbooks/ContactsStorage.h"
#include "transports/addressbooks/ThreadLoadAddressBooksEntries.h"
#include "transports/core/MailSendOutcome.h"
#include "transports/core/TransportSettings.h"
#include "transports/core/TransportTexts.h"
#include "transports/core/TransportsLog.h"
#include "transports/gmail/GMailConnector.h"
#include "transports/gmail/contacts/GoogleContact.h"
#include "transports/mime/MimeMessage.h"
#include "transports/smtp/SMTPTransport.h"
#include "transports/smtp/SmtpHelpers.h"

#include <memory>

namespace {

// A field as handed to the address book: the provider id stored with each value and the
// GetLanguageText number of its display name.
struct ProviderField
{
    qint32 id;
    int text;
};
// Name, primary e-mail, fax, business fax, home fax.
constexpr ProviderField kFields[] = {{1, 108}, {2, 109}, {3, 110}, {4, 275}, {5, 276}};

// Display name of kFields[index]; index must be 0 to 4.
QString fieldName(int index) { return GetLanguageText(kFields[index].text); }

std::unique_ptr<TGoogleContact> newClient(const QString &accessToken)
{
    // A fresh client per operation for the configured account, authorised with the given token;
    // its stop check is the loader thread's StopRequestedHere.
    auto client = std::make_unique<TGoogleContact>();
    client->Gmail = TransportSettings::GMailLogin();
    client->MaximumResults = 0;
    client->StartIndex = 0;
    client->SortOrder = Ts_None;
    client->ShowDeleted = false;
    client->Auth = accessToken;
    client->StopRequested = &TThreadLoadAddressBooksEntries::StopRequestedHere;
    return client;
}

} // namespace

TGMailTransport::TGMailTransport()
{
    _connector = std::make_unique<TGMailConnector>();
    _contactsStorage->SetConnectionType(GMailConnection);
    // Proxy settings are applied once here, so the layer's first requests already use them.
    TGMailConnector::ApplyProxySettings();
}

TGMailTransport::~TGMailTransport()
{
    // Background work stops before the connector is disconnected and released, so nothing still
    // running uses it.
    StopBackgroundWork();
    _connector->Disconnect();
    _connector.reset();
}

// Assumes _connector still holds the TGMailConnector made in the constructor.
TGMailConnector &TGMailTransport::GMailConnector() const { return static_cast<TGMailConnector &>(*_connector); }

bool TGMailTransport::GetLocalFieldNamesFromProvider(const QString &, TAddressBookFieldNames &localFieldNames,
                                                     TErrorObject &)
{
    localFieldNames.clear();
    for (int i = 0; i < int(std::size(kFields)); ++i)
        localFieldNames.append({kFields[i].id, fieldName(i).toUtf8()});
    return true;
}

void TGMailTransport::DestroyConnect() { _connector->Disconnect(); }

bool TGMailTransport::GetOwnerInfo(TOwnerInfo &ownerInfo, TErrorObject &, bool)
{
    ownerInfo.EmailAddress = TransportSettings::GMailLogin();
    // The owner is the configured login, used as both address and display name.
    ownerInfo.DisplayName = ownerInfo.EmailAddress;
    return true;
}

QString TGMailTransport::FromField(const QString &fromText, const QString &login)
{
    if (fromText.isEmpty())
        return login;
    QString name = fromText;
    // Backslashes are doubled before quotes are escaped; otherwise the backslash added before a
    // quote would be doubled too. For example, fromText Fax "A" with login L gives "Fax \"A\""
    // <L>.
    name.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + name + QStringLiteral("\" <") + login + QLatin1Char('>');
}

bool TGMailTransport::SendMail(QString &messageId, const TMailObject &mailObject, TErrorObject &error)
{
    QVariant session;
    // Held while the token and the login are waited for: the layer may go meanwhile.
    if (!std::static_pointer_cast<TGMailConnector>(_connector)->GetSession(session, error))
        return MailSendOutcome::Failed(error);
    try {
        // A false send returns through MailSendOutcome::Failed, like the session failure above; a
        // caught std::exception ends there too, after ExceptionToError.
        return SendWithToken(messageId, mailObject, session.toString(), error) || MailSendOutcome::Failed(error);
    } catch (const std::exception &exception) {
        ExceptionToError(error, exception, QStringLiteral("TGMailTransport.SendMail"));
        return MailSendOutcome::Failed(error);
    }
}

bool TGMailTransport::SendWithToken(QString &messageId, const TMailObject &mailObject, const QString &accessToken,
                                    TErrorObject &error)
{
    const QString login = TransportSettings::GMailLogin();
    // Gmail accepts only the account's own address as envelope sender; the name goes in the header.
    const TMimeMessage message = TSMTPTransport::FaxMessage(mailObject, FromField(mailObject.FromText, login));
    messageId = message.MessageId;
    TEncodedMessage encoded;
    QString failure;
    QString serverReason; // the server's refusal, shown to the user
    std::function<bool()> endGoing;
    if (mailObject.EndGoing)
        endGoing = [&] { return mailObject.EndGoing(message.MessageId); };
    TSMTPSend::TEndOfMail endOfMail = TSMTPSend::TEndOfMail::NotReached;
    // If Encode fails no SMTP exchange starts: endOfMail stays NotReached, serverReason stays
    // empty, and failure is only logged.
    const bool sent = message.Encode(encoded, failure) &&
                      SmtpSendMessage(login, mailObject.Recipients, TGMailConnector::SmtpServer(), encoded, login,
                                      QString(), accessToken, &serverReason, endGoing, &endOfMail);
    if (!sent) {
        if (!failure.isEmpty())
            qCWarning(lcTransports).noquote() << "Gmail message not built:" << failure;
        // endOfMail tells SmtpSendFailure how far the exchange got, for the error it reports.
        SmtpSendFailure(error, endOfMail, GetLanguageText(TransportTexts::kSendFailed), serverReason);
    }
    return sent;
}

bool TGMailTransport::GetAddressBookList(QStringList *&addressBookList, TErrorObject &error)
{
    // Allocated before the session is asked for, so the caller receives a list pointer on every
    // return, false ones included.
    addressBookList = new QStringList;
    QVariant session;
    // Held while the token and the login are waited for: the layer may go meanwhile.
    if (!std::static_pointer_cast<TGMailConnector>(_connector)->GetSession(session, error))
        return false;
    try {
        const std::unique_ptr<TGoogleContact> client = newClient(session.toString());
        client->RetriveGroups();
        *addressBookList << client->GetGroupsNames();
        // An account without groups offers only AllBookName, which ReadBook reads as all contacts.
        if (addressBookList->isEmpty())
            *addressBookList << QLatin1String(AllBookName);
        return true;
    } catch (const std::exception &exception) {
        return ExceptionToError(error, exception, QStringLiteral("TGMailTransport.GetAdressBookList"));
    }
}

bool TGMailTransport::GetAddressBookEntries(const QString &addressBookName, TAddressBookEntries *&addressBookEntries,
                                            QThread *&, TErrorObject &error, TLoadingAddressBookProgressEvent,
                                            TGetAddressBookEntriesType receivingType)
{
    // The picker tries the cache first; on a miss, whatever the cache call left in cached is
    // deleted and the account is read.
    if (receivingType == rtPicker) {
        TErrorObject cacheError;
        TAddressBookEntries *cached = nullptr;
        if (GetAddressBookEntriesFromCache(addressBookName, cached, cacheError)) {
            addressBookEntries = cached;
            return true;
        }
        delete cached;
    }
    // A failed read hands back no list, so no caller takes part of a book for all of it.
    auto entries = std::make_unique<TAddressBookEntries>();
    QVariant session;
    // Held while the token and the login are waited for: the layer may go meanwhile.
    if (!std::static_pointer_cast<TGMailConnector>(_connector)->GetSession(session, error))
        return false;
    try {
        // ReadBook returns false only when a cache load was stopped; error is then left as it was.
        if (!ReadBook(addressBookName, session.toString(), *entries, receivingType))
            return false;
    } catch (const std::exception &exception) {
        return ExceptionToError(error, exception, QStringLiteral("TGMailTransport.GetAddressBookEntries"));
    }
    // Ownership passes to the caller only here, after a complete read.
    addressBookEntries = entries.release();
    return true;
}

bool TGMailTransport::ReadBook(const QString &addressBookName, const QString &accessToken, TAddressBookEntries &entries,
                               TGetAddressBookEntriesType receivingType)
{
    const std::unique_ptr<TGoogleContact> client = newClient(accessToken);
    client->RetriveGroups();
    QList<const GMail::TContact *> contacts;
    // A real group named like AllBookName, in any case, is read as that group rather than as all
    // contacts.
    const bool allContacts = addressBookName == QLatin1String(AllBookName) &&
                             !client->GetGroupsNames().contains(addressBookName, Qt::CaseInsensitive);
    if (allContacts) {
        // The book offered for an account without groups holds every contact.
        client->RetriveContacts(QString());
        // The pointers belong to client, which lives until ReadBook returns, past the last use of
        // contacts.
        for (const auto &contact : client->Contacts())
            contacts << contact.get();
    } else {
        client->RetriveContacts(addressBookName);
        contacts = client->GetContactsByGroup(addressBookName);
    }

    // Cache loads also record the field names: under m_fieldNamesMutex, and in the storage when it
    // is a TContactsStorage. They then check for termination before building entries.
    const bool forCache = receivingType == rtCacheCheck || receivingType == rtFullLoad;
    if (forCache) {
        TAddressBookFieldNames fields;
        TErrorObject ignored;
        GetLocalFieldNamesFromProvider(addressBookName, fields, ignored);
        {
            QMutexLocker lock(&m_fieldNamesMutex);
            _gmailFieldNames = fields;
        }
        if (auto *storage = dynamic_cast<TContactsStorage *>(_contactsStorage.get()))
            storage->SetFieldNames(fields);
        if (_contactsStorage->TerminatedGetAddressBooksEntries())
            return false;
    }

    for (const GMail::TContact *contact : std::as_const(contacts)) {
        auto entry = std::make_shared<TAddressBookEntry>();
        entry->SetFieldValue(fieldName(0), contact->ContactName(), kFields[0].id);
        entry->SetFieldValue(fieldName(1), contact->PrimaryEmail(), kFields[1].id);
        // Fax kinds map to kFields 2, 4 and 3 for fax, home fax and work fax; other phone kinds
        // are dropped.
        for (const TgdPhoneNumber &phone : contact->Phones) {
            if (phone.Rel == tp_Fax)
                entry->SetFieldValue(fieldName(2), phone.Text, kFields[2].id);
            else if (phone.Rel == tp_Home_fax)
                entry->SetFieldValue(fieldName(4), phone.Text, kFields[4].id);
            else if (phone.Rel == tp_Work_fax)
                entry->SetFieldValue(fieldName(3), phone.Text, kFields[3].id);
        }
        entry->SetContactName(entry->GetFieldValue(fieldName(0), QString()));
        entry->SetEmail(entry->GetFieldValue(fieldName(1), QString()));
        // Only cache loads set the entry's fax number, taken from the plain fax field.
        if (forCache)
            entry->SetFaxNumber(entry->GetFieldValue(fieldName(2), QString()));
        entry->SetEntryType(etUser);
        entries.Append(entry);
    }
    return true;
}
