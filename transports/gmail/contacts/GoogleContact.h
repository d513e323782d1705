#pragma once

#include "transports/gmail/contacts/Contact.h"
#include "transports/gmail/contacts/ContactGroup.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

enum TSortOrder { Ts_None, Ts_ascending, Ts_descending };

// Reads an account's contact groups and contacts from the contacts feed, page by page. Belongs
// to the thread that made it; everything read goes with it.
class TGoogleContact
{
public:
    static constexpr const char *ApiVersion = "3.0";
    // Pages of one read; a feed that links on beyond this fails the read.
    static constexpr int DefaultMaxPages = 10000;
    int MaxPages = DefaultMaxPages;
    // Entries of one read across all its pages, and the time the whole read may take: a feed
    // beyond either fails the read.
    static constexpr int DefaultMaxEntries = 200000;
    int MaxEntries = DefaultMaxEntries;
    static constexpr int DefaultDeadlineMs = 15 * 60 * 1000;
    int DeadlineMs = DefaultDeadlineMs;

    TGoogleContact();

    QString Auth;
    QString Gmail;
    int MaximumResults = -1;
    int StartIndex = 1;
    QDateTime UpdatesMin;
    TSortOrder SortOrder = Ts_None;
    bool ShowDeleted = false;

    // Progress: a page is requested; parsing of element n of total begins; it ended; bytes read
    // of the page's expected size.
    std::function<void(const QString &url)> OnRetriveXML;
    std::function<void(const QString &kind, int total, int position)> OnBeginParse;
    std::function<void(const QString &kind, int position)> OnEndParse;
    std::function<void(qint64 total, qint64 count)> OnReadData;
    // Looked at before each request and while it runs: True ends the read (it throws).
    std::function<bool()> StopRequested;

    const std::vector<std::unique_ptr<TContactGroup>> &Groups() const { return FGroups; }
    const std::vector<std::unique_ptr<GMail::TContact>> &Contacts() const { return FContacts; }

    // Reads all groups anew; throws ECPException when a page is no groups feed (an error page).
    int RetriveGroups();
    // Appends the contacts of the group with that title (all contacts for an empty title);
    // answers how many contacts the list holds.
    int RetriveContacts(const QString &groupTitle);
    QStringList GetGroupsNames() const;
    // The contacts that are members of the group with that title, once per membership.
    QList<const GMail::TContact *> GetContactsByGroup(const QString &groupTitle) const;

    // One parsed page of each feed, as the reads hand it on (exposed for the fuzz target): its
    // entries are appended and their number answered. A groups page without its total throws
    // ECPException with the page's own reason.
    int TakeGroupsPage(const QDomElement &root, const QByteArray &document);
    int TakeContactsPage(const QDomElement &root);
    // The address of the page after this one; empty on the last page.
    static QString NextPageLink(const QDomElement &root);

    // The addresses the client asks for, exposed for their own tests.
    QUrl GroupsUrl() const;
    QUrl ContactsUrl(const QString &groupTitle) const;

private:
    QString GroupId(const QString &title) const;
    QUrl FeedUrl(const QString &path) const;
    // Only an https address on the feed host may receive the token.
    bool IsFeedAddress(const QUrl &url) const;
    // Fetches the page chain from url; each parsed page goes to onPage, which may throw.
    // Reads page after page; a page that cannot be read or has an error status throws with the
    // reason, so a read is whole or fails. onPage answers how many entries the page added:
    // a page that adds none ends the read.
    void ReadPages(QUrl url, const std::function<int(const QDomElement &root, const QByteArray &document)> &onPage);

    QUrl m_feedBase;
    qint64 FTotalBytes = 0;
    qint64 FBytesCount = 0;
    std::vector<std::unique_ptr<TContactGroup>> FGroups;
    std::vector<std::unique_ptr<GMail::TContact>> FContacts;
};
