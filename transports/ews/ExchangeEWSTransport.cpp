/*
 * Implements the Exchange transport on top of its connector. Each operation takes a shared hold on
 * the connector, asks it for a connected communicator, and then sends a fax draft, resolves the
 * owner's address or reads contact folders and contacts through that communicator. Contacts become
 * address-book entries through the kFields table, which ties each provider field id to a language
 * text and a TContact getter; the same table also gives the field names. Failures reach the caller
 * through TErrorObject, and exceptions from any step are turned into errors instead of being
 * passed on. The stored field names are refreshed under a mutex during cache checks and full
 * loads.
 */
#include "transports/ews/ExchangeEWSTransport.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "transports/addressbooks/AddressBookEntries.h"
#include "transports/core/MailSendOutcome.h"
#include "transports/core/TransportSettings.h"
#include "transports/core/TransportTexts.h"
#include "transports/ews/Contact.h"
#include "transports/ews/EWSCommunicator.h"
#include "transports/ews/EWSMessage.h"
#include "transports/ews/ExchangeEWSConnector.h"
#include "transports/ews/MessagesFolder.h"

#include <QFileInfo>

namespace {

// One address-book field: its provider id, the language text id of its local name, and the
// TContact getter that reads its value.
struct TField
{
    qint32 id;
    int text;
    QString (EWS::TContact::*value)() const;
};

// Provider ids 3, 4 and 5 are the fax, office fax and home fax fields of Exchange.
const TField kFields[] = {
    {1, 108, &EWS::TContact::DisplayName},   {2, 109, &EWS::TContact::Email},
    {3, 110, &EWS::TContact::OtherFax},      {4, 275, &EWS::TContact::BusinessFax},
    {5, 276, &EWS::TContact::HomeFax},       {6, 287, &EWS::TContact::GivenName},
    {7, 403, &EWS::TContact::Company},       {8, 288, &EWS::TContact::OtherPhone},
    {9, 289, &EWS::TContact::BusinessPhone}, {10, 290, &EWS::TContact::HomePhone},
    {11, 291, &EWS::TContact::MobilePhone},  {12, 292, &EWS::TContact::Surname},
};

// Indexes by position, so it holds only while kFields lists ids 1 to 12 in order with no gaps; for
// example id 4 gives kFields[3], the business fax with text 275. Only ids 1 to 12 may be passed.
const TField &FieldById(qint32 id) { return kFields[id - 1]; }

} // namespace

TExchangeEWSTransport::TExchangeEWSTransport()
{
    // The connector is made here and kept for the layer's lifetime; Connector() casts it back to
    // this type.
    _connector = std::make_unique<TExchangeEWSConnector>();
    // Marks the stored contacts as coming from an Exchange connection.
    _contactsStorage->SetConnectionType(ExchangeConnection);
    fFieldNames = FieldNames();
}

TExchangeEWSTransport::~TExchangeEWSTransport()
{
    // Requests that still run (the loader's, or one further down the GUI thread's stack) end
    // now instead of at their deadline; the loader then stops at once.
    Connector().Cancel();
    // Comes after Cancel, so the requests of the background work are already ended when it is
    // stopped.
    StopBackgroundWork();
    fFieldNames.clear();
    _connector->Disconnect();
    // Drops only this layer's hold: an operation that took SharedConnector keeps the connector
    // alive until it returns.
    _connector.reset();
}

TExchangeEWSConnector &TExchangeEWSTransport::Connector() const
{
    // The cast holds because the constructor stores a TExchangeEWSConnector in _connector.
    return static_cast<TExchangeEWSConnector &>(*_connector);
}

std::shared_ptr<TExchangeEWSConnector> TExchangeEWSTransport::SharedConnector() const
{
    // Shares ownership with _connector, so the connector outlives this layer while the caller
    // holds the pointer.
    return std::static_pointer_cast<TExchangeEWSConnector>(_connector);
}

void TExchangeEWSTransport::DestroyConnect() { _connector->Disconnect(); }

TAddressBookFieldNames TExchangeEWSTransport::FieldNames()
{
    TAddressBookFieldNames names;
    // Names follow kFields order, each the language text of the field as UTF-8; for example id 4
    // is named by text 275.
    for (const TField &field : kFields)
        names.append({field.id, GetLanguageText(field.text).toUtf8()});
    return names;
}

bool TExchangeEWSTransport::GetLocalFieldNamesFromProvider(const QString &, TAddressBookFieldNames &localFieldNames,
                                                           TErrorObject &)
{
    // The same twelve names for any address book; the name argument is not used.
    localFieldNames = FieldNames();
    return true;
}

TAddressBookEntryPtr TExchangeEWSTransport::ContactToEntry(const EWS::TContact &contact)
{
    auto entry = std::make_shared<TAddressBookEntry>();
    // Sets every field once, in this order, with home fax (5) before business fax (4); each value
    // comes from the getter in the table.
    for (const qint32 id : {1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11, 12}) {
        const TField &field = FieldById(id);
        entry->SetFieldValue(GetLanguageText(field.text), (contact.*field.value)(), field.id);
    }
    // Besides the field list, the entry's own slots take the display name, the email, the other
    // phone as phone, the company, and the other fax as fax number.
    entry->SetContactName(contact.DisplayName());
    entry->SetEmail(contact.Email());
    entry->SetPhone(contact.OtherPhone());
    entry->SetOrganization(contact.Company());
    entry->SetFaxNumber(contact.OtherFax());
    entry->SetEntryType(etUser);
    return entry;
}

std::unique_ptr<TEWSMessage> TExchangeEWSTransport::CreateFaxMessage(TMessagesFolder &folder,
                                                                     const TMailObject &mailObject)
{
    // The folder creates the item; the subject falls back to a fixed text when the mail has none.
    std::unique_ptr<TEWSMessage> message = folder.AddItem();
    message->SetSubject(mailObject.Subject.isEmpty() ? QStringLiteral("Fax message") : mailObject.Subject);
    message->SetBody(mailObject.BodyText);
    // Paths that are not existing files are skipped without error.
    for (const QString &path : mailObject.Attachments)
        if (QFileInfo(path).isFile())
            message->AddAttachment(path);
    // The whole recipient text is parsed as one address.
    message->AddRecipient(ParseMailAddress(mailObject.Recipients));
    message->SetMessageClass(QLatin1String(FaxMessageClass));
    message->SetInternetMessageId(mailObject.InternetMessageId.isEmpty() ? NewInternetMessageId()
                                                                         : mailObject.InternetMessageId);
    return message;
}

bool TExchangeEWSTransport::SendMail(QString &messageId, const TMailObject &mailObject, TErrorObject &error)
{
    try {
        // The connector and communicator are held, never this layer: it may be freed while the
        // requests wait.
        const std::shared_ptr<TExchangeEWSConnector> connector = SharedConnector();
        const std::shared_ptr<TEWSCommunicator> communicator = connector->Session(error);
        if (!communicator)
            return MailSendOutcome::Failed(error);
        std::unique_ptr<TMessagesFolder> drafts;
        QString message;
        // The fax is built in the Drafts folder; if that folder cannot be got, message holds the
        // reason and result stays false.
        bool result = communicator->GetMessageFolder(QStringLiteral("Drafts"), drafts, message);
        if (result) {
            const std::unique_ptr<TEWSMessage> fax = CreateFaxMessage(*drafts, mailObject);
            std::function<bool()> endGoing;
            // A callback is passed only when the caller gave EndGoing; it asks with the fax's
            // Internet message id.
            if (mailObject.EndGoing)
                endGoing = [&] { return mailObject.EndGoing(fax->InternetMessageId()); };
            // Only Sent counts as success, and only then is Accepted called.
            const TEWSMessage::TSendResult sent = fax->Send(message, endGoing);
            // The draft's id is handed back whatever the outcome.
            messageId = fax->ID().ID;
            result = sent == TEWSMessage::TSendResult::Sent;
            if (result && mailObject.Accepted)
                mailObject.Accepted();
            // HeldBack and InDoubt get their own error ids and texts; in the in-doubt case the
            // reason from Send is kept inside the text. Other failures keep Send's message as it
            // stands.
            if (sent == TEWSMessage::TSendResult::HeldBack) {
                error.SetErrorId(kMailNotSentErrorId);
                message = GetLanguageText(TransportTexts::kEndHeldBack);
            } else if (sent == TEWSMessage::TSendResult::InDoubt) {
                error.SetErrorId(kMailInDoubtErrorId);
                message = TransportTexts::WithReason(GetLanguageText(TransportTexts::kEndUnanswered), message);
            }
        }
        // The message is written even on success, and any non-empty message marks the error
        // critical, whether or not the send succeeded.
        error.SetErrorMessage(message);
        if (!message.isEmpty())
            error.SetErrorLevel(elCritical);
        // Success returns true directly; every failure goes through MailSendOutcome::Failed with
        // the filled error.
        return result || MailSendOutcome::Failed(error);
    } catch (const std::exception &exception) {
        ExceptionToError(error, exception, QStringLiteral("TExchangeEWSTransport.SendMail"));
        return MailSendOutcome::Failed(error);
    }
}

bool TExchangeEWSTransport::GetOwnerInfo(TOwnerInfo &ownerInfo, TErrorObject &error, bool)
{
    // With no login set there is nothing to resolve, and the owner's name and address stay empty.
    QString email = TransportSettings::ExchangeLogin();
    if (!email.isEmpty()) {
        try {
            const std::shared_ptr<TExchangeEWSConnector> connector = SharedConnector();
            // A failed session or resolve leaves email as the login; the error is filled but the
            // call still succeeds.
            if (const std::shared_ptr<TEWSCommunicator> communicator = connector->Session(error)) {
                QString resolved;
                QString message;
                if (communicator->ResolveEmail(email, resolved, message))
                    email = resolved;
                else
                    error.SetErrorMessage(message);
            }
        } catch (const std::exception &exception) {
            ExceptionToError(error, exception, QStringLiteral("TExchangeEWSTransport.GetOwnerInfo"));
        }
    }
    ownerInfo.EmailAddress = email;
    ownerInfo.DisplayName = email;
    // Returns true in every case; callers learn of problems only from error.
    return true;
}

bool TExchangeEWSTransport::GetAddressBookList(QStringList *&addressBookList, TErrorObject &error)
{
    // The list is allocated before anything can fail, so the caller gets a list, possibly empty,
    // even on a false return.
    addressBookList = new QStringList;
    try {
        const std::shared_ptr<TExchangeEWSConnector> connector = SharedConnector();
        const std::shared_ptr<TEWSCommunicator> communicator = connector->Session(error);
        if (!communicator)
            return false;
        TContactsFolderList folders;
        QString message;
        if (!communicator->GetContactFolders(folders, message)) {
            error.SetErrorMessage(message);
            return false;
        }
        // A folder with neither display name nor id stands for the global address list and is
        // listed under its fixed name.
        for (const std::shared_ptr<TContactsFolder> &folder : folders)
            addressBookList->append(folder->DisplayName().isEmpty() && folder->Id().IsEmpty()
                                        ? TEWSCommunicator::GlobalAddressListName
                                        : folder->DisplayName());
        return true;
    } catch (const std::exception &exception) {
        // The result of ExceptionToError becomes the return value.
        return ExceptionToError(error, exception, QStringLiteral("TExchangeEWSTransport.GetAdressBookList"));
    }
}

bool TExchangeEWSTransport::GetAddressBookEntries(const QString &addressBookName,
                                                  TAddressBookEntries *&addressBookEntries, QThread *&loadThread,
                                                  TErrorObject &error,
                                                  TLoadingAddressBookProgressEvent onChangeProgress,
                                                  TGetAddressBookEntriesType receivingType)
{
    // Loading runs on the calling thread; no load thread is handed back.
    loadThread = nullptr;
    try {
        // Only the picker tries the cache first; on a miss it falls through to the server like the
        // other types.
        if (receivingType == rtPicker && GetAddressBookEntriesFromCache(addressBookName, addressBookEntries, error))
            return true;
        // A new list owned by the caller; it is still empty at the early false returns below.
        addressBookEntries = new TAddressBookEntries;
        const std::shared_ptr<TExchangeEWSConnector> connector = SharedConnector();
        const std::shared_ptr<TEWSCommunicator> communicator = connector->Session(error);
        if (!communicator)
            return false;
        TContactList contacts;
        QString message;
        // Forwards progress only when a handler was given; with none, an empty event is passed
        // instead.
        const TLoadingProgressEvent progress = [&](const QString &name, quint8 percent) {
            if (onChangeProgress)
                onChangeProgress(name, percent);
        };
        if (!communicator->GetContacts(addressBookName, contacts, message,
                                       onChangeProgress ? progress : TLoadingProgressEvent())) {
            error.SetErrorMessage(message);
            return false;
        }
        // Cache checks and full loads refresh the stored field names under their mutex, then stop
        // with false if the storage reports the load as terminated, before any entry is built.
        if (receivingType == rtCacheCheck || receivingType == rtFullLoad) {
            {
                QMutexLocker lock(&m_fieldNamesMutex);
                fFieldNames = FieldNames();
            }
            if (_contactsStorage && _contactsStorage->TerminatedGetAddressBooksEntries())
                return false;
        }
        // Contacts are converted in the order the communicator returned them.
        for (const std::unique_ptr<EWS::TContact> &contact : contacts)
            addressBookEntries->Append(ContactToEntry(*contact));
        return true;
    } catch (const std::exception &exception) {
        return ExceptionToError(error, exception, QStringLiteral("TExchangeEWSTransport.GetAddressBookEntries"));
    }
}
