/*
 * Builds feed addresses from the configured base and the account. It then fetches a chain of pages
 * by following each page's "next" link and hands every parsed page to a taker that appends groups
 * or contacts. ReadPages bounds a read by page count, total entries, one deadline and the stop
 * callback, and throws ECPException on any failure. Groups should be read before a group title is
 * used, because ContactsUrl and GetContactsByGroup look the title up among the groups already
 * read.
 */
#include "transports/gmail/contacts/GoogleContact.h"

#include "transports/core/TransportsLog.h"
#include "transports/gmail/GoogleEndpoints.h"
#include "transports/gmail/contacts/CPException.h"
#include "transports/gmail/feed/FeedDateTime.h"
#include "transports/gmail/feed/HTTPSender.h"

#include <QDeadlineTimer>
#include <QDomDocument>
#include <QSet>
#include <QUrlQuery>

namespace {

// QUrlQuery keeps valid percent escapes as they are, so a fully encoded value reaches the server
// exactly as given, whatever characters it holds.
QString queryValue(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

int defaultPort(const QUrl &url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); }

} // namespace

// The feed base is captured once here, so a later SetGoogleEndpoints does not affect this client.
TGoogleContact::TGoogleContact() : m_feedBase(GetGoogleEndpoints().FeedBase) {}

QUrl TGoogleContact::FeedUrl(const QString &path) const
{
    // The account is percent-encoded before it fills %1, so a "/" or "?" in it cannot add path
    // segments or start a query; StrictMode takes the escapes as given.
    const QByteArray account = QUrl::toPercentEncoding(Gmail);
    QUrl url = m_feedBase;
    url.setPath(path.arg(QString::fromLatin1(account)), QUrl::StrictMode);
    return url;
}

QUrl TGoogleContact::GroupsUrl() const { return FeedUrl(QStringLiteral("/m8/feeds/groups/%1/full")); }

QUrl TGoogleContact::ContactsUrl(const QString &groupTitle) const
{
    QUrl url = FeedUrl(QStringLiteral("/m8/feeds/contacts/%1/full"));
    QUrlQuery query;
    // An empty title adds no filter; a title not among the groups read still adds "group" with an
    // empty id.
    if (!groupTitle.isEmpty())
        query.addQueryItem(QStringLiteral("group"), queryValue(GroupId(groupTitle)));
    // The defaults (-1, 1, false, an invalid date, Ts_None) add nothing, so a fresh client asks
    // for the plain feed with no query.
    if (MaximumResults > 0)
        query.addQueryItem(QStringLiteral("max-results"), QString::number(MaximumResults));
    if (StartIndex > 1)
        query.addQueryItem(QStringLiteral("start-index"), QString::number(StartIndex));
    if (ShowDeleted)
        query.addQueryItem(QStringLiteral("showdeleted"), QStringLiteral("true"));
    if (UpdatesMin.isValid())
        query.addQueryItem(QStringLiteral("updated-min"), queryValue(FeedDateTime::FormatFeedDateTime(UpdatesMin)));
    if (SortOrder != Ts_None)
        query.addQueryItem(QStringLiteral("sortorder"),
                           SortOrder == Ts_ascending ? QStringLiteral("ascending") : QStringLiteral("descending"));
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

QString TGoogleContact::GroupId(const QString &title) const
{
    // Compares case-insensitively and returns the first match, so two titles differing only in
    // case resolve to the group read earlier.
    for (const auto &group : FGroups)
        if (group->Title.Value.compare(title, Qt::CaseInsensitive) == 0)
            return group->ID;
    return QString();
}

bool TGoogleContact::IsFeedAddress(const QUrl &url) const
{
    return url.isValid() && url.scheme() == QLatin1String("https") &&
           url.host().compare(m_feedBase.host(), Qt::CaseInsensitive) == 0 &&
           defaultPort(url) == defaultPort(m_feedBase);
}

void TGoogleContact::ReadPages(QUrl url,
                               const std::function<int(const QDomElement &root, const QByteArray &document)> &onPage)
{
    // Holds each fully encoded page address, so a next link that loops back is noticed and ends
    // paging.
    QSet<QString> visited;
    // One deadline spans every page of the read, not each request.
    const QDeadlineTimer deadline(DeadlineMs);
    qint64 entries = 0;
    const auto throwIfStopped = [this] {
        if (StopRequested && StopRequested())
            throw ECPException(QStringLiteral("The contacts feed read was stopped"));
    };
    // An empty url, left by a last page without a next link, ends the loop.
    while (!url.isEmpty()) {
        throwIfStopped();
        // Checked before each request, so at most MaxPages pages are fetched; with MaxPages 2, the
        // third page throws.
        if (visited.size() >= MaxPages)
            throw ECPException(QStringLiteral("The contacts feed links on past %1 pages").arg(MaxPages));
        if (deadline.hasExpired())
            throw ECPException(QStringLiteral("The contacts feed took longer than %1 s").arg(DeadlineMs / 1000.0));
        const QString address = url.toString(QUrl::FullyEncoded);
        // A repeated address ends the read without an error and keeps what earlier pages added.
        if (visited.contains(address)) {
            qCWarning(lcTransports).noquote() << "Contacts feed: a next link repeats" << address << "- paging stops";
            break;
        }
        visited.insert(address);
        // Reset for each page, so OnReadData reports the bytes of the current page only.
        FTotalBytes = 0;
        FBytesCount = 0;
        // Each page gets a new sender; its limit below is the sender's default shortened to the
        // time left in the read, and never under 1 ms.
        THTTPSender sender(QStringLiteral("GET"), Auth, address, QLatin1String(ApiVersion));
        // No page outlasts the read.
        sender.Limits.DeadlineMs = int(qBound(qint64(1), deadline.remainingTime(), qint64(sender.Limits.DeadlineMs)));
        sender.OnReadData = [this](qint64 bytes) {
            FBytesCount += bytes;
            if (OnReadData)
                OnReadData(FTotalBytes, FBytesCount);
        };
        sender.StopRequested = StopRequested;
        // The expected size is asked for before the main request and becomes the total reported by
        // OnReadData.
        FTotalBytes = sender.GetLength(address);
        throwIfStopped();
        if (OnRetriveXML)
            OnRetriveXML(address);
        // After a failed send, a stop or an expired read deadline is reported instead of the
        // sender's own failure text.
        if (!sender.SendRequest()) {
            throwIfStopped();
            if (deadline.hasExpired())
                throw ECPException(QStringLiteral("The contacts feed took longer than %1 s").arg(DeadlineMs / 1000.0));
            throw ECPException(sender.FailureText());
        }
        // Any status outside 200..299 fails the whole read, including 304.
        if (sender.ResultCode() < 200 || sender.ResultCode() > 299) {
            // The service's own reason when its page gives one.
            const ECPException reason = ECPException::FromDocument(sender.Document());
            // A blank reason, such as from an empty body, falls back to the status and the
            // address, e.g. "HTTP 500 (<address>)".
            if (!reason.Message().trimmed().isEmpty())
                throw reason;
            throw ECPException(QStringLiteral("HTTP %1 (%2)").arg(sender.ResultCode()).arg(address));
        }

        QDomDocument document;
        // A body that is not XML leaves an empty document. Its null root lets the takers find no
        // entries, and the groups taker then throws on the missing total.
        document.setContent(sender.Document());
        const QDomElement root = document.documentElement();
        const int added = onPage(root, sender.Document());
        // A page with no entries ends the read even if it carries a next link.
        if (added == 0)
            break;
        entries += added;
        // Checked after the page was appended, so the entries that cross the limit are already
        // held when this throws.
        if (entries > MaxEntries)
            throw ECPException(QStringLiteral("The contacts feed holds more than %1 entries").arg(MaxEntries));

        const QString next = NextPageLink(root);
        url = QUrl(next);
        // A next link that is not https on the feed host stops paging quietly, so Auth is not sent
        // to that address.
        if (!next.isEmpty() && !IsFeedAddress(url)) {
            qCWarning(lcTransports).noquote() << "Contacts feed: a next link leaves the feed host - paging stops";
            break;
        }
    }
}

QString TGoogleContact::NextPageLink(const QDomElement &root)
{
    // Only direct "link" children of the root are searched, and the first with rel "next" wins.
    for (QDomElement link = root.firstChildElement(QStringLiteral("link")); !link.isNull();
         link = link.nextSiblingElement(QStringLiteral("link")))
        if (link.attribute(QStringLiteral("rel")) == QLatin1String("next"))
            return link.attribute(QStringLiteral("href"));
    return QString();
}

int TGoogleContact::TakeGroupsPage(const QDomElement &root, const QByteArray &document)
{
    bool isNumber = false;
    const QDomElement total = root.firstChildElement(QStringLiteral("openSearch:totalResults"));
    // The flag tells a missing or non-numeric total apart from a real 0; a page without a usable
    // total is treated as an error page.
    const int count = total.text().trimmed().toInt(&isNumber);
    if (total.isNull() || !isNumber)
        throw ECPException::FromDocument(document);
    int position = 0;
    for (QDomElement entry = root.firstChildElement(QStringLiteral("entry")); !entry.isNull();
         entry = entry.nextSiblingElement(QStringLiteral("entry"))) {
        if (OnBeginParse)
            OnBeginParse(QStringLiteral("groups"), count, position);
        // count is the feed's total across all pages, while position restarts at 0 on each page,
        // so position can stay far below count.
        FGroups.push_back(std::make_unique<TContactGroup>(entry));
        if (OnEndParse)
            OnEndParse(QStringLiteral("groups"), position);
        ++position;
    }
    return position;
}

int TGoogleContact::TakeContactsPage(const QDomElement &root)
{
    // Entries are collected first so that OnBeginParse can report this page's entry count as the
    // total.
    QList<QDomElement> entries;
    for (QDomElement entry = root.firstChildElement(QStringLiteral("entry")); !entry.isNull();
         entry = entry.nextSiblingElement(QStringLiteral("entry")))
        entries << entry;
    for (int position = 0; position < entries.size(); ++position) {
        if (OnBeginParse)
            OnBeginParse(QStringLiteral("contacts"), int(entries.size()), position);
        FContacts.push_back(std::make_unique<GMail::TContact>(entries.at(position)));
        if (OnEndParse)
            OnEndParse(QStringLiteral("contacts"), position);
    }
    return int(entries.size());
}

int TGoogleContact::RetriveGroups()
{
    // Groups are cleared and read anew, while RetriveContacts appends to the contacts already
    // held.
    FGroups.clear();
    ReadPages(GroupsUrl(),
              [this](const QDomElement &root, const QByteArray &document) { return TakeGroupsPage(root, document); });
    return int(FGroups.size());
}

int TGoogleContact::RetriveContacts(const QString &groupTitle)
{
    // The title is resolved through the groups already read; with none read, a titled call filters
    // on an empty group id.
    ReadPages(ContactsUrl(groupTitle),
              [this](const QDomElement &root, const QByteArray &) { return TakeContactsPage(root); });
    return int(FContacts.size());
}

QStringList TGoogleContact::GetGroupsNames() const
{
    QStringList names;
    for (const auto &group : FGroups)
        names << group->Title.Value;
    return names;
}

QList<const GMail::TContact *> TGoogleContact::GetContactsByGroup(const QString &groupTitle) const
{
    QList<const GMail::TContact *> members;
    // An unknown title gives no members rather than every contact.
    const QString id = GroupId(groupTitle);
    if (id.isEmpty())
        return members;
    // A contact holding the membership twice is listed twice, and memberships marked deleted match
    // too.
    for (const auto &contact : FContacts)
        for (const TcpGroupMembershipInfo &membership : contact->GroupMemberships)
            if (membership.Href == id)
                members << contact.get();
    return members;
}
