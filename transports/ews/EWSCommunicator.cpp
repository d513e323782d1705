/*
 * Gives callers one entry point to an Exchange mailbox over EWS. It owns the connection and hands
 * its raw pointer to every folder, item and contact it creates, so they must not outlive it.
 * Contacts folders are found by deep FindFolder searches below the message folder root, and the
 * folders of the last full listing are cached under a mutex for lookups by display name. A request
 * naming the global address list instead goes to ResolveNames, or to FindPeople plus GetPersona,
 * chosen by the server version the connection reports. Message folders, message lists and single
 * messages go through TMessagesFolder and GetItem.
 */
#include "transports/ews/EWSCommunicator.h"

#include "transports/ews/BaseItem.h"
#include "transports/ews/EWSConnection.h"
#include "transports/ews/EWSMessage.h"
#include "transports/ews/EWSXml.h"
#include "transports/ews/GALContact.h"
#include "transports/ews/LocalContact.h"
#include "transports/ews/MessagesFolder.h"

#include <cmath>

namespace {

const QString kFolderNotFound = QStringLiteral("Folder doesn't found.");

// Every report from here carries the global address list's name and is rounded to the nearest
// whole percent.
void Report(const TLoadingProgressEvent &progress, double value)
{
    if (progress)
        progress(TEWSCommunicator::GlobalAddressListName, static_cast<quint8>(std::lround(value)));
}

} // namespace

TEWSCommunicator::TEWSCommunicator(bool _isOAuth2, const QString &_login, const QString &_password, const QString &_url,
                                   const QString &_refreshToken, const QString &_ProxyHost, const QString &_ProxyPort,
                                   const QString &_ProxyLogin, const QString &_ProxyPassword)
    : fEWSConnection(std::make_unique<TEWSConnection>(_isOAuth2, _login, _password, _url, _refreshToken, _ProxyHost,
                                                      _ProxyPort, _ProxyLogin, _ProxyPassword))
{
}

// Defaulted here, where the included connection header makes the type complete for the
// unique_ptr's delete.
TEWSCommunicator::~TEWSCommunicator() = default;

bool TEWSCommunicator::CheckConnection(QString &errorMessage)
{
    if (!fEWSConnection) {
        errorMessage = TBaseItem::NoConnectionText();
        return false;
    }
    return fEWSConnection->CheckConnection(errorMessage);
}

// Lists folders whose class matches IPF.Contact as a whole string, ignoring case, anywhere below
// msgfolderroot, in pages of the contacts page size. The caller's restriction sits inside the
// t:And next to the class test; an empty one leaves the class test alone. onFolder gets each
// folder with its index within its page.
bool TEWSCommunicator::FindFolders(const QByteArray &displayNameRestriction,
                                   const std::function<void(const QDomElement &folder, int indexInPage)> &onFolder,
                                   QString &errorMessage)
{
    int offset = 0;
    for (int pageNumber = 1;; ++pageNumber) {
        // The page limit turns an endless paging reply into an error naming the search root.
        if (pageNumber > TEWSConnection::MaxPages) {
            errorMessage = TEWSConnection::TooManyPagesText(QStringLiteral("msgfolderroot"));
            return false;
        }
        const QByteArray view = EWSXml::Format(
            "<m:IndexedPageFolderView MaxEntriesReturned=\"%d\" Offset=\"%d\" BasePoint=\"Beginning\" />",
            {QByteArray::number(TContactsFolder::PageSize), QByteArray::number(offset)});
        const QString reply = fEWSConnection->GetData(EWSXml::Envelope(
            EWSXml::Format("<m:FindFolder Traversal=\"Deep\"><m:FolderShape><t:BaseShape>AllProperties</t:BaseShape>"
                           "</m:FolderShape>%s<m:Restriction><t:And><t:Contains ContainmentMode=\"FullString\" "
                           "ContainmentComparison=\"IgnoreCase\"><t:FieldURI FieldURI=\"folder:FolderClass\" />"
                           "<t:Constant Value=\"IPF.Contact\" /></t:Contains>%s</t:And></m:Restriction>"
                           "<m:ParentFolderIds>%s</m:ParentFolderIds></m:FindFolder>",
                           {view, displayNameRestriction, "<t:DistinguishedFolderId Id=\"msgfolderroot\" />"})));
        const QDomDocument page = EWSXml::Parse(reply);
        if (TEWSConnection::IsError(page, reply, errorMessage))
            return false;
        // Only t:ContactsFolder elements are passed on, whatever other folder elements the reply
        // holds.
        const QDomNodeList folders = page.elementsByTagName(QStringLiteral("t:ContactsFolder"));
        for (int i = 0; i < folders.size(); ++i)
            onFolder(folders.item(i).toElement(), i);
        // A page that adds nothing ends the read, whatever it says of more.
        if (folders.isEmpty() || !TEWSConnection::HasNextPage(page, offset))
            return true;
    }
}

bool TEWSCommunicator::GetContactFolders(TContactsFolderList &contactFoldersList, QString &errorMessage)
{
    contactFoldersList.clear();
    TContactsFolderList known;
    // Each folder is built twice, so the caller's list and the cache hold separate objects, and a
    // change to one is not seen in the other.
    const bool ok = FindFolders(
        {},
        [&](const QDomElement &folder, int) {
            contactFoldersList.push_back(
                std::make_shared<TContactsFolder>(fEWSConnection.get(), fContactCustomFields, folder));
            known.push_back(std::make_shared<TContactsFolder>(fEWSConnection.get(), fContactCustomFields, folder));
        },
        errorMessage);
    {
        // The cache is replaced even after a failure, and then holds the folders of the pages read
        // before it.
        QMutexLocker lock(&m_foldersMutex);
        fContactFoldersList = std::move(known);
    }
    if (!ok)
        return false;
    // A folder built without a node, with empty ids and name, goes first in the caller's list.
    // Only a full success adds it, and the cache never gets it.
    auto globalList = std::make_shared<TContactsFolder>(fEWSConnection.get(), fContactCustomFields);
    contactFoldersList.insert(contactFoldersList.begin(), std::move(globalList));
    return true;
}

bool TEWSCommunicator::GetContactFolder(const QString &folderName, std::shared_ptr<TContactsFolder> &contactFolder,
                                        QString &errorMessage)
{
    return FindContactsFolder(folderName, contactFolder, errorMessage);
}

bool TEWSCommunicator::FindContactsFolder(const QString &folderName, std::shared_ptr<TContactsFolder> &folder,
                                          QString &errorMessage)
{
    folder.reset();
    // The global address list's name is refused here, before the cache or the server is asked,
    // because no contacts folder stands for it.
    if (folderName.compare(GlobalAddressListName, Qt::CaseInsensitive) == 0) {
        errorMessage = kFolderNotFound;
        return false;
    }
    {
        QMutexLocker lock(&m_foldersMutex);
        for (const std::shared_ptr<TContactsFolder> &known : fContactFoldersList) {
            // The first cached folder whose display name matches, ignoring case, is returned.
            if (known->DisplayName().compare(folderName, Qt::CaseInsensitive) == 0) {
                folder = known;
                return true;
            }
        }
    }
    // A folder found on the server is returned but not added to the cache, so the next lookup of
    // that name asks the server again.
    return FindContactsFolderOnServer(folderName, folder, errorMessage);
}

bool TEWSCommunicator::FindContactsFolderOnServer(const QString &folderName, std::shared_ptr<TContactsFolder> &folder,
                                                  QString &errorMessage)
{
    std::shared_ptr<TContactsFolder> found;
    // The escaped name must match the whole display name, ignoring case. This restriction is
    // joined to the class test by FindFolders.
    const QByteArray restriction =
        EWSXml::Format("<t:Contains ContainmentMode=\"FullString\" ContainmentComparison=\"IgnoreCase\">"
                       "<t:FieldURI FieldURI=\"folder:DisplayName\" /><t:Constant Value=\"%s\" /></t:Contains>",
                       {EWSXml::Escaped(folderName)});
    const bool ok = FindFolders(
        restriction,
        [&](const QDomElement &node, int indexInPage) {
            // Each page's first folder answers; the search goes on to the last page.
            if (indexInPage == 0)
                found = std::make_shared<TContactsFolder>(fEWSConnection.get(), fContactCustomFields, node);
        },
        errorMessage);
    if (!ok)
        return false;
    // No folder on any page gives the same not-found text as the global address list's name.
    if (!found) {
        errorMessage = kFolderNotFound;
        return false;
    }
    folder = found;
    return true;
}

bool TEWSCommunicator::GetContacts(const QString &folderName, TContactList &contacts, QString &errorMessage,
                                   const TLoadingProgressEvent &_onChangeProgress)
{
    // The global address list's name gets the whole list, with no search pattern.
    if (folderName.compare(GlobalAddressListName, Qt::CaseInsensitive) == 0)
        return GetGlobalAddressList(contacts, errorMessage, nullptr, _onChangeProgress);
    // Cleared only on this path, because the global address list loaders clear their own list.
    contacts.clear();
    std::shared_ptr<TContactsFolder> folder;
    if (!FindContactsFolder(folderName, folder, errorMessage))
        return false;
    // The folder's loader clears the list again and fills it page by page.
    return folder->GetItems(contacts, errorMessage, _onChangeProgress);
}

bool TEWSCommunicator::SearchContactsByName(const QString &searchPattern, const QString &folderName,
                                            TContactList &contacts, QString &errorMessage,
                                            const TLoadingProgressEvent &_onChangeProgress)
{
    if (folderName.compare(GlobalAddressListName, Qt::CaseInsensitive) == 0)
        return GetGlobalAddressList(contacts, errorMessage, &searchPattern, _onChangeProgress);
    contacts.clear();
    std::shared_ptr<TContactsFolder> folder;
    if (!FindContactsFolder(folderName, folder, errorMessage))
        return false;
    return folder->SearchItemsByName(searchPattern, contacts, errorMessage, _onChangeProgress);
}

bool TEWSCommunicator::ResolveEmail(const QString &sourceEmail, QString &resolvedEmail, QString &errorMessage)
{
    // A temporary item only lends the shared connection to the resolve request; nothing is stored.
    TBaseItem item(fEWSConnection.get());
    return item.ResolveEmail(sourceEmail, resolvedEmail, errorMessage);
}

bool TEWSCommunicator::GetMessageFolder(const QString &folderName, std::unique_ptr<TMessagesFolder> &Folder,
                                        QString &errorMessage)
{
    // A new folder replaces the caller's even when opening fails, so Folder is set after every
    // return. Exceptions thrown by Open become the error text.
    Folder = std::make_unique<TMessagesFolder>(fEWSConnection.get());
    try {
        return Folder->Open(folderName, errorMessage);
    } catch (const std::exception &exception) {
        errorMessage = QString::fromUtf8(exception.what());
        return false;
    }
}

bool TEWSCommunicator::GetMessageFolder(TRegularFolder folderName, std::unique_ptr<TMessagesFolder> &Folder,
                                        QString &errorMessage)
{
    // Same as the overload by name, but the folder is opened by its regular folder kind.
    Folder = std::make_unique<TMessagesFolder>(fEWSConnection.get());
    try {
        return Folder->Open(folderName, errorMessage);
    } catch (const std::exception &exception) {
        errorMessage = QString::fromUtf8(exception.what());
        return false;
    }
}

bool TEWSCommunicator::GetMessages(TMessagesFolder *Folder, std::vector<std::unique_ptr<TEWSMessage>> *messages,
                                   QString &errorMessage, bool UnreadOnly)
{
    if (!messages) {
        errorMessage = QStringLiteral("Message list is not initialized!");
        return false;
    }
    if (!Folder) {
        errorMessage = QStringLiteral("Folder is not initialized!");
        return false;
    }
    std::vector<std::unique_ptr<TEWSMessage>> items;
    // Messages are gathered in a local list and appended afterwards, also when loading fails; the
    // caller's list is never cleared.
    const bool result = Folder->GetItems(items, errorMessage, UnreadOnly);
    for (std::unique_ptr<TEWSMessage> &item : items)
        messages->push_back(std::move(item));
    return result;
}

bool TEWSCommunicator::GetMessageById(const QString &Id, std::unique_ptr<TEWSMessage> &Item, QString &errorMessage)
{
    Item.reset();
    // The id is escaped and sent without a change key, and the body is asked for as text.
    const QByteArray request = EWSXml::Envelope(
        EWSXml::Operation("GetItem", {},
                          EWSXml::Format("<ItemShape>%s</ItemShape><ItemIds>%s</ItemIds>",
                                         {"<t:BaseShape>AllProperties</t:BaseShape><t:BodyType>Text</t:BodyType>",
                                          EWSXml::Format("<t:ItemId Id=\"%s\" />", {EWSXml::Escaped(Id)})})));
    const QString reply = fEWSConnection->GetData(request);
    const QDomDocument replyDocument = EWSXml::Parse(reply);
    if (TEWSConnection::IsError(replyDocument, reply, errorMessage))
        return false;
    // The message is built from the first t:Message element of the reply.
    Item = std::make_unique<TEWSMessage>(fEWSConnection.get(),
                                         EWSXml::FirstElement(replyDocument, QStringLiteral("t:Message")), nullptr);
    return true;
}

bool TEWSCommunicator::GetGlobalAddressList(TContactList &contacts, QString &errorMessage, const QString *searchPattern,
                                            const TLoadingProgressEvent &_onChangeProgress)
{
    // An undefined version ends with false, an empty list and an empty error text.
    switch (fEWSConnection->ServerVersion()) {
    case sv2010Minus:
        return GetGlobalAddressListByResolveNames(contacts, errorMessage, searchPattern, _onChangeProgress);
    case sv2013Plus:
        return GetGlobalAddressListByFindPeople(contacts, errorMessage, searchPattern, _onChangeProgress);
    case svUndefined:
        break;
    }
    contacts.clear();
    errorMessage.clear();
    return false;
}

bool TEWSCommunicator::GetGlobalAddressListByResolveNames(TContactList &contacts, QString &errorMessage,
                                                          const QString *searchPattern,
                                                          const TLoadingProgressEvent &progress)
{
    contacts.clear();
    Report(progress, 0);
    // Without a pattern, the literal "SMTP" is sent as the entry to resolve.
    const QByteArray entry = searchPattern ? EWSXml::Escaped(*searchPattern) : QByteArray("SMTP");
    const QString reply = fEWSConnection->GetData(
        EWSXml::Envelope(EWSXml::Format(R"(<m:ResolveNames ReturnFullContactData="true" SearchScope="ActiveDirectory">)"
                                        "<m:UnresolvedEntry>%s</m:UnresolvedEntry></m:ResolveNames>",
                                        {entry})));
    const QDomDocument replyDocument = EWSXml::Parse(reply);
    if (TEWSConnection::IsError(replyDocument, reply, errorMessage))
        return false;
    const QDomNodeList found = replyDocument.elementsByTagName(QStringLiteral("t:Contact"));
    // With 4 contacts, the reports after each one are 25, 50, 75 and 100. An empty reply skips the
    // loop and its division by zero.
    const int count = found.size();
    for (int i = 0; i < count; ++i) {
        contacts.push_back(std::make_unique<TLocalContact>(fEWSConnection.get(), QList<TContactCustomField>(),
                                                           found.item(i).toElement()));
        Report(progress, 100.0 / count * (i + 1));
    }
    Report(progress, 100);
    return true;
}

std::vector<std::unique_ptr<TGALContact>> TEWSCommunicator::ReadPersonas(const QString &reply) const
{
    std::vector<std::unique_ptr<TGALContact>> personas;
    // Persona elements are matched by their bare name, without a prefix.
    const QDomNodeList nodes = EWSXml::Parse(reply).elementsByTagName(QStringLiteral("Persona"));
    for (int i = 0; i < nodes.size(); ++i)
        personas.push_back(std::make_unique<TGALContact>(fEWSConnection.get(), nodes.item(i).toElement()));
    return personas;
}

bool TEWSCommunicator::GetGlobalAddressListByFindPeople(TContactList &contacts, QString &errorMessage,
                                                        const QString *searchPattern,
                                                        const TLoadingProgressEvent &progress)
{
    contacts.clear();
    Report(progress, 0);
    const QByteArray query = searchPattern ? EWSXml::Escaped(*searchPattern) : QByteArray("SMTP");
    // One page of at most 10000 people from the directory is asked for, and no further page is
    // requested.
    const QString reply = fEWSConnection->GetData(EWSXml::Envelope(
        EWSXml::Format("<m:FindPeople><m:PersonaShape>%s</m:PersonaShape><m:IndexedPageItemView "
                       "MaxEntriesReturned=\"10000\" Offset=\"0\" BasePoint=\"Beginning\"/><m:ParentFolderId>%s"
                       "</m:ParentFolderId><m:QueryString>%s</m:QueryString></m:FindPeople>",
                       {"<t:BaseShape>IdOnly</t:BaseShape>", "<t:DistinguishedFolderId Id=\"directory\"/>", query}),
        EWSXml::TEnvelopeKind::Exchange2013));
    bool result = !TEWSConnection::IsError(reply, errorMessage);
    if (!result)
        return false;
    // FindPeople counts for 20 percent of the progress, and the GetPersona requests share the
    // other 80.
    Report(progress, 20);
    const std::vector<std::unique_ptr<TGALContact>> found = ReadPersonas(reply);
    const auto count = static_cast<int>(found.size());
    for (int i = 0; i < count; ++i) {
        // Each person is fetched by persona id alone, one request per person.
        const QString person = fEWSConnection->GetData(EWSXml::Envelope(
            EWSXml::Format("<m:GetPersona>%s</m:GetPersona>",
                           {EWSXml::Format("<m:PersonaId Id=\"%s\" />", {found[i]->ID().ID.toUtf8()})}),
            EWSXml::TEnvelopeKind::Exchange2013));
        // A failed person is skipped; the last request decides the result.
        result = !TEWSConnection::IsError(person, errorMessage);
        if (result)
            for (std::unique_ptr<TGALContact> &contact : ReadPersonas(person))
                contacts.push_back(std::move(contact));
        // With 4 people, the reports are 40, 60, 80 and 100. With none, the result stays that of
        // the FindPeople request.
        Report(progress, (i + 1) * 80.0 / count + 20);
    }
    Report(progress, 100);
    return result;
}
