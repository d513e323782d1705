/*
 * Supplies the shared part of a transport layer. It creates the contacts storage and wires the
 * storage's provider delegates back to this layer's virtual methods. It connects and then starts
 * the address-book cache load, and it gives default answers for the operations a provider may not
 * offer; those defaults clear their outputs and fail through NotAvailable. The storage's threads
 * call into the layer through the delegates, so they are stopped by StopBackgroundWork before the
 * layer or its connector goes.
 */
#include "transports/core/AbstractTransportLayer.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "transports/core/TransportSettings.h"
#include "transports/core/TransportTexts.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

TAbstractTransportLayer::TAbstractTransportLayer() : _contactsStorage(CreateContactsStorage())
{
    // The delegates dispatch at call time, so the concrete class's overrides answer them.
    _contactsStorage->GetAddressBookEntriesDelegate =
        [this](const QString &name, TAddressBookEntries *&entries, QThread *&thread, TErrorObject &error,
               TLoadingAddressBookProgressEvent progress, TGetAddressBookEntriesType type) {
            return GetAddressBookEntries(name, entries, thread, error, progress, type);
        };
    _contactsStorage->GetAddressBookEntriesByListDelegate =
        [this](const QString &name, const QStringList &names, TAddressBookEntries *&entries, QThread *&thread,
               TErrorObject &error, TGetAddressBookEntriesType type) {
            return GetAddressBookEntriesByList(name, names, entries, thread, error, type);
        };
    _contactsStorage->GetAddressBookListDelegate = [this](QStringList *&list, TErrorObject &error) {
        return GetAddressBookList(list, error);
    };
    _contactsStorage->GetAddressBookTypeDelegate = [this](const QString &name, TErrorObject &error) {
        return GetAddressBookType(name, error);
    };
    _contactsStorage->GetLocalFieldNamesFromProviderDelegate =
        [this](const QString &name, TAddressBookFieldNames &names, TErrorObject &error) {
            return GetLocalFieldNamesFromProvider(name, names, error);
        };
}

TAbstractTransportLayer::~TAbstractTransportLayer()
{
    // Threads end before the storage is destroyed so that no running loader calls a delegate into
    // the layer being torn down. By the time this runs, the concrete part is already destroyed,
    // which is why concrete destructors call StopBackgroundWork themselves.
    StopBackgroundWork();
    _contactsStorage.reset();
}

bool TAbstractTransportLayer::ExceptionToError(TErrorObject &error, const std::exception &exception,
                                               const QString &operation)
{
    int status = 0;
    // __cxa_demangle makes the thrown type's name readable and reports success with status 0;
    // otherwise the mangled name is shown. Its buffer is allocated with malloc, hence std::free,
    // which also accepts the null it returns on failure.
    char *demangled = abi::__cxa_demangle(typeid(exception).name(), nullptr, nullptr, &status);
    const QString className = QString::fromLatin1(status == 0 && demangled ? demangled : typeid(exception).name());
    std::free(demangled);
    error.SetErrorMessage(QStringLiteral("%1: %2 (%3 %4).")
                              .arg(className, QString::fromUtf8(exception.what()),
                                   GetLanguageText(TransportTexts::kExceptionIn), operation));
    // The result is always false so that a catch block can end with return ExceptionToError(...).
    return false;
}

void TAbstractTransportLayer::StopBackgroundWork()
{
    // Does nothing when no storage is held.
    if (_contactsStorage)
        _contactsStorage->StopThreads();
}

bool TAbstractTransportLayer::NotAvailable(TErrorObject &error)
{
    error.SetErrorMessage(GetLanguageText(TransportTexts::kNotSupported));
    error.SetErrorLevel(elCritical);
    return false;
}

bool TAbstractTransportLayer::CreateConnect(TErrorObject &error)
{
    // Connect's own result is returned even when later steps stop, so failing to read the owner
    // does not fail the connection. The cache load starts only on an open connection with a known
    // owner, because the selected books are looked up by the owner's email address.
    const bool result = _connector->Connect(error);
    if (!_connector->IsConnectionOpen())
        return result;
    TOwnerInfo owner;
    if (!GetOwnerInfo(owner, error, true))
        return result;
    // The list is set before the load starts so that the load uses this owner's selection.
    _contactsStorage->SetAddressBooksList(TransportSettings::GetSelectedAddressBooks(owner.EmailAddress));
    _contactsStorage->StartLoadAddressBooksEntries(TransportSettings::CacheEnabled(),
                                                   TransportSettings::CacheIntervalMs());
    return result;
}

bool TAbstractTransportLayer::SaveMailInWorkFolder(QString &messageId, const TMailObject &, TErrorObject &error)
{
    // The stubs reset their outputs before failing, so a caller never reads values left by an
    // earlier call.
    messageId.clear();
    return NotAvailable(error);
}

bool TAbstractTransportLayer::GetMessageById(const QString &, const QString &, TMailObject &mailObject,
                                             TErrorObject &error, bool &blockBrowseFaxes)
{
    mailObject = TMailObject();
    blockBrowseFaxes = false;
    return NotAvailable(error);
}

bool TAbstractTransportLayer::ConvertMailToMailObject(const QVariant &, const QString &, TMailObject &mailObject,
                                                      TErrorObject &error)
{
    mailObject = TMailObject();
    return NotAvailable(error);
}

bool TAbstractTransportLayer::SaveAttachmentFromMail(const QString &, const QString &, const QString &,
                                                     TErrorObject &error)
{
    return NotAvailable(error);
}

bool TAbstractTransportLayer::DeleteAttachmentFromMail(const QString &, const QString &, TErrorObject &error)
{
    return NotAvailable(error);
}

bool TAbstractTransportLayer::GetMailById(const QString &, const QString &, QVariant &mail, TErrorObject &error,
                                          bool &blockBrowseFaxes)
{
    mail.clear();
    blockBrowseFaxes = false;
    return NotAvailable(error);
}

// Without an override every book counts as personal, and no error is set.
TAddressBookType TAbstractTransportLayer::GetAddressBookType(const QString &, TErrorObject &) { return abtPersonal; }

bool TAbstractTransportLayer::GetAddressBookEntriesByList(const QString &, const QStringList &, TAddressBookEntries *&,
                                                          QThread *&, TErrorObject &error, TGetAddressBookEntriesType)
{
    return NotAvailable(error);
}

bool TAbstractTransportLayer::GetGroupMembers(const QString &, const TAddressBookEntry &, const TAddressBookEntries &,
                                              TAddressBookEntries *&, TErrorObject &error)
{
    return NotAvailable(error);
}

bool TAbstractTransportLayer::GetGroupMembers(const QString &, const QString &, TAddressBookEntries *&,
                                              TErrorObject &error)
{
    return NotAvailable(error);
}

bool TAbstractTransportLayer::FindFaxnumber(const QString &, QString &FaxNumber, TErrorObject &error)
{
    FaxNumber.clear();
    return NotAvailable(error);
}

bool TAbstractTransportLayer::GetLocalFieldNames(const QString &addressBookName,
                                                 TAddressBookFieldNames &localFieldNames, TErrorObject &error,
                                                 bool getFieldNamesDirectlyFromProvider)
{
    // Unless the provider is asked directly, the cached table is tried first. A failed read or an
    // empty field list, as for a book not yet cached, falls through to the provider.
    if (!getFieldNamesDirectlyFromProvider && GetLocalFieldNamesFromCache(addressBookName, localFieldNames, error) &&
        !localFieldNames.isEmpty())
        return true;
    return GetLocalFieldNamesFromProvider(addressBookName, localFieldNames, error);
}

bool TAbstractTransportLayer::GetLocalFieldNamesFromCache(const QString &addressBookName,
                                                          TAddressBookFieldNames &localFieldNames, TErrorObject &error)
{
    // Answers from the storage's cached tables without contacting the provider.
    return _contactsStorage->GetLocalFieldNamesFromTable(addressBookName, localFieldNames, error);
}

bool TAbstractTransportLayer::GetAddressBookEntriesFromCache(const QString &addressBookName,
                                                             TAddressBookEntries *&addressBookEntries,
                                                             TErrorObject &error)
{
    return _contactsStorage->GetAddressBookEntriesFromTable(addressBookName, addressBookEntries, error);
}
