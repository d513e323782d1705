/*
 * Declares the object the Exchange transport calls for folders, contacts, messages, name
 * resolution and the global address list. Each of these operations reports through a bool and
 * fills an error text, and all of them share the one TEWSConnection held here, which Connection()
 * hands out without giving up ownership. The list of contacts folders is kept in a field guarded
 * by its own mutex, because the address-book loader reads it while the GUI thread may list the
 * folders again. Copying is deleted, since the object holds a unique_ptr and a QMutex.
 */
#pragma once

#include "transports/ews/BaseFolder.h"
#include "transports/ews/ContactCustomField.h"
#include "transports/ews/ContactsFolder.h"
#include "transports/ews/RegularFolder.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TEWSConnection;
class TEWSMessage;
class TGALContact;
class TMessagesFolder;

using TContactsFolderList = std::vector<std::shared_ptr<TContactsFolder>>;

// The EWS operations the Exchange transport uses, over the one connection it owns.
class TEWSCommunicator
{
public:
    // Defined in the header as an inline static, so every translation unit shares one instance of
    // the name.
    static inline const QString GlobalAddressListName = QStringLiteral("Global Address List");

    TEWSCommunicator(bool _isOAuth2, const QString &_login, const QString &_password, const QString &_url,
                     const QString &_refreshToken, const QString &_ProxyHost, const QString &_ProxyPort,
                     const QString &_ProxyLogin, const QString &_ProxyPassword);
    ~TEWSCommunicator();
    // Neither the owned connection nor the mutex can be copied, so the class has no copy or
    // assignment.
    TEWSCommunicator(const TEWSCommunicator &) = delete;
    TEWSCommunicator &operator=(const TEWSCommunicator &) = delete;

    // A raw pointer to the owned connection; it stays valid only while this communicator lives.
    TEWSConnection *Connection() const { return fEWSConnection.get(); }
    // Returns a mutable reference so callers edit the custom fields in place; no mutex guards this
    // list.
    QList<TContactCustomField> &ContactCustomFields() { return fContactCustomFields; }

    bool CheckConnection(QString &errorMessage);
    // Every contacts folder of the mailbox, headed by a folder object for the global address list.
    bool GetContactFolders(TContactsFolderList &contactFoldersList, QString &errorMessage);
    bool GetContactFolder(const QString &folderName, std::shared_ptr<TContactsFolder> &contactFolder,
                          QString &errorMessage);
    bool GetContacts(const QString &folderName, TContactList &contacts, QString &errorMessage,
                     const TLoadingProgressEvent &_onChangeProgress);
    bool SearchContactsByName(const QString &searchPattern, const QString &folderName, TContactList &contacts,
                              QString &errorMessage, const TLoadingProgressEvent &_onChangeProgress);
    bool ResolveEmail(const QString &sourceEmail, QString &resolvedEmail, QString &errorMessage);
    // The same lookup for a message folder, given by display name here and by TRegularFolder in
    // the next overload.
    bool GetMessageFolder(const QString &folderName, std::unique_ptr<TMessagesFolder> &Folder, QString &errorMessage);
    bool GetMessageFolder(TRegularFolder folderName, std::unique_ptr<TMessagesFolder> &Folder, QString &errorMessage);
    // The messages come back through a caller-owned vector; UnreadOnly limits the read to unread
    // items.
    bool GetMessages(TMessagesFolder *Folder, std::vector<std::unique_ptr<TEWSMessage>> *messages,
                     QString &errorMessage, bool UnreadOnly);
    bool GetMessageById(const QString &Id, std::unique_ptr<TEWSMessage> &Item, QString &errorMessage);

    // The global address list, or the people matching the pattern: ResolveNames up to version
    // 14, FindPeople and GetPersona from 2013 on.
    bool GetGlobalAddressList(TContactList &contacts, QString &errorMessage, const QString *searchPattern,
                              const TLoadingProgressEvent &_onChangeProgress);
    bool GetGlobalAddressListByResolveNames(TContactList &contacts, QString &errorMessage, const QString *searchPattern,
                                            const TLoadingProgressEvent &progress);
    bool GetGlobalAddressListByFindPeople(TContactList &contacts, QString &errorMessage, const QString *searchPattern,
                                          const TLoadingProgressEvent &progress);
    // Const: it reads the personas out of a reply text and changes no member.
    std::vector<std::unique_ptr<TGALContact>> ReadPersonas(const QString &reply) const;

private:
    bool FindContactsFolder(const QString &folderName, std::shared_ptr<TContactsFolder> &folder, QString &errorMessage);
    bool FindContactsFolderOnServer(const QString &folderName, std::shared_ptr<TContactsFolder> &folder,
                                    QString &errorMessage);
    // Calls onFolder once for each folder element of each page, with the element's index within
    // its page.
    bool FindFolders(const QByteArray &displayNameRestriction,
                     const std::function<void(const QDomElement &folder, int indexInPage)> &onFolder,
                     QString &errorMessage);

    // Read by the address-book loader while the GUI thread may list the folders again.
    QMutex m_foldersMutex;
    // Holds shared_ptrs, so a folder a caller still holds outlives a new listing that replaces
    // this vector.
    TContactsFolderList fContactFoldersList;
    // The only owner of the connection; Connection() lends it out.
    std::unique_ptr<TEWSConnection> fEWSConnection;
    QList<TContactCustomField> fContactCustomFields;
};
