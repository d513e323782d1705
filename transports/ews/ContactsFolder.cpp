/*
 * Loads a contacts folder's contacts page by page. For each page, a FindItem request returns the
 * ids of up to PageSize contacts, optionally limited to display names matching a pattern. A
 * GetItem request then fetches those contacts with names, company, e-mail, seventeen phone numbers
 * and the folder's custom fields, and each one becomes a TLocalContact in the caller's list. A
 * local progress helper turns the page count into percentages that never go back.
 */
#include "transports/ews/ContactsFolder.h"

#include "transports/ews/EWSConnection.h"
#include "transports/ews/EWSXml.h"
#include "transports/ews/LocalContact.h"

#include <algorithm>
#include <cmath>

namespace {

// Opens the GetItem shape. LoadContacts appends the phone fields and the two placeholders, and
// closes the element.
const QByteArray kContactShapeStart =
    "<ItemShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
    "<t:FieldURI FieldURI=\"item:ParentFolderId\" /><t:FieldURI FieldURI=\"contacts:CompanyName\" />"
    "<t:FieldURI FieldURI=\"contacts:DisplayName\" />"
    "<t:IndexedFieldURI FieldURI=\"contacts:EmailAddress\" FieldIndex=\"EmailAddress1\"/>"
    "<t:FieldURI FieldURI=\"contacts:GivenName\" /><t:FieldURI FieldURI=\"contacts:Surname\" />";

// Each index is asked for as its own contacts:PhoneNumber field.
const char *const kPhoneIndexes[] = {"BusinessFax", "BusinessPhone",   "HomeFax",    "MobilePhone", "OtherFax",
                                     "HomePhone",   "OtherTelephone",  "RadioPhone", "Callback",    "AssistantPhone",
                                     "Telex",       "TtyTddPhone",     "Pager",      "CarPhone",    "BusinessPhone2",
                                     "HomePhone2",  "CompanyMainPhone"};

// Load progress from the folder's total: each page weighs 100 / pages, 30 % of it after the
// ids, the rest after the contacts. Reports never go back and never pass 100.
class TProgress
{
public:
    // The event is held by reference, so it must outlive the helper; in LoadContacts both live in
    // the same call.
    TProgress(const QString &folderName, const TLoadingProgressEvent &event) : m_name(folderName), m_event(event) {}

    void Report(double value)
    {
        // Keeping the largest value hides drops when the page estimate grows. With no total, page
        // 1 with more gives 2 pages and reports 15, then 50. Page 2 with more gives 3 pages, so
        // its 43.3 is held at 50 before 66.7.
        m_value = std::clamp(std::max(value, m_value), 0.0, 100.0);
        if (m_event)
            m_event(m_name, static_cast<quint8>(std::lround(m_value)));
    }

private:
    QString m_name;
    const TLoadingProgressEvent &m_event;
    double m_value = 0.0;
};

} // namespace

TContactsFolder::TContactsFolder(TEWSConnection *_EWSConnection, const QList<TContactCustomField> &customFieldList,
                                 const QDomElement &node)
    : TBaseFolder(_EWSConnection, node), fCustomFieldList(customFieldList)
{
}

bool TContactsFolder::GetItems(TContactList &items, QString &errorMessage,
                               const TLoadingProgressEvent &_onChangeProgress)
{
    return LoadContacts(nullptr, items, errorMessage, _onChangeProgress);
}

bool TContactsFolder::SearchItemsByName(const QString &searchPattern, TContactList &items, QString &errorMessage,
                                        const TLoadingProgressEvent &_onChangeProgress)
{
    return LoadContacts(&searchPattern, items, errorMessage, _onChangeProgress);
}

std::unique_ptr<TLocalContact> TContactsFolder::AddItem()
{
    // The new contact takes this folder's id as its parent and the same custom field list.
    return std::make_unique<TLocalContact>(fEWSConnection, fCustomFieldList, fId);
}

bool TContactsFolder::LoadContacts(const QString *pattern, TContactList &items, QString &errorMessage,
                                   const TLoadingProgressEvent &progressEvent)
{
    // Cleared first, so after a failure the list holds only the contacts of earlier pages.
    items.clear();
    if (!fEWSConnection) {
        errorMessage = QStringLiteral("EWS Connection wasn't set properly.");
        return false;
    }
    // Only a search adds a restriction, with the pattern escaped for XML.
    const QByteArray restriction =
        pattern ? EWSXml::Format("<m:Restriction><t:Contains ContainmentMode=\"PrefixOnWords\" "
                                 "ContainmentComparison=\"IgnoreCase\"><t:FieldURI FieldURI=\"contacts:DisplayName\" />"
                                 "<t:Constant Value=\"%s\" /></t:Contains></m:Restriction>",
                                 {EWSXml::Escaped(*pattern)})
                : QByteArray();
    const QByteArray folderId = EWSXml::Format("<t:FolderId %s/>", {ItemIdAttributes(fId)});
    QByteArray shape = kContactShapeStart;
    for (const char *index : kPhoneIndexes)
        shape += EWSXml::Format("<t:IndexedFieldURI FieldURI=\"contacts:PhoneNumber\" FieldIndex=\"%s\"/>", {index});
    // The first %s takes the custom field URIs inside AdditionalProperties, and the second takes
    // one page's ids.
    shape += "%s</t:AdditionalProperties></ItemShape><ItemIds>%s</ItemIds>";
    QByteArray customFields;
    for (const TContactCustomField &field : std::as_const(fCustomFieldList))
        customFields += field.ExtendedFieldUri();

    TProgress progress(fDisplayName, progressEvent);
    progress.Report(0);
    int offset = 0;
    for (int pageNumber = 1;; ++pageNumber) {
        // The page limit stops the loop with an error when a server keeps reporting more pages.
        if (pageNumber > TEWSConnection::MaxPages) {
            errorMessage = TEWSConnection::TooManyPagesText(fDisplayName);
            return false;
        }
        const QByteArray view =
            EWSXml::Format("<m:IndexedPageItemView MaxEntriesReturned=\"%d\" Offset=\"%d\" BasePoint=\"Beginning\" />",
                           {QByteArray::number(PageSize), QByteArray::number(offset)});
        const QString reply = fEWSConnection->GetData(EWSXml::Envelope(EWSXml::Format(
            "<m:FindItem Traversal=\"Shallow\"><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape></m:ItemShape>%s%s"
            "<m:ParentFolderIds>%s</m:ParentFolderIds></m:FindItem>",
            {view, restriction, folderId})));
        const QDomDocument page = EWSXml::Parse(reply);
        if (TEWSConnection::IsError(page, reply, errorMessage))
            return false;
        bool more = TEWSConnection::HasNextPage(page, offset);

        // The number of pages from the folder's total; without a total, this page and one more
        // while more follow.
        const int total = EWSXml::Attribute(EWSXml::FirstElement(page, QStringLiteral("m:RootFolder")),
                                            QStringLiteral("TotalItemsInView"))
                              .toInt();
        // Rounded up without adding to the server's number, which may be as large as an int holds.
        const int totalPages = total > 0 ? total / PageSize + (total % PageSize != 0 ? 1 : 0) : 0;
        // A total of 250 gives 3 pages. On page 1, pages = max(3, 2) = 3, so each page weighs
        // 33.3, and the page reports 10 after the ids and 33.3 after the contacts.
        const int pages = std::max(totalPages, pageNumber + (more ? 1 : 0));
        const double pageShare = 100.0 / pages;
        progress.Report(pageShare * (pageNumber - 1) + pageShare * 0.3);

        QByteArray ids;
        const QDomNodeList contacts = page.elementsByTagName(QStringLiteral("t:Contact"));
        // A page that adds nothing ends the read, whatever it says of more.
        more = more && !contacts.isEmpty();
        // Each id comes from the t:ItemId child of a t:Contact in the FindItem reply.
        for (int i = 0; i < contacts.size(); ++i)
            ids += EWSXml::Format("<t:ItemId %s/>",
                                  {ItemIdAttributes(ReadItemId(
                                      contacts.item(i).toElement().firstChildElement(QStringLiteral("t:ItemId"))))});
        // A page without contacts sends no GetItem request.
        if (!ids.isEmpty()) {
            const QString fetched = fEWSConnection->GetData(
                EWSXml::Envelope(EWSXml::Operation("GetItem", {}, EWSXml::Format(shape, {customFields, ids}))));
            const QDomDocument fetchedPage = EWSXml::Parse(fetched);
            if (TEWSConnection::IsError(fetchedPage, fetched, errorMessage))
                return false;
            const QDomNodeList full = fetchedPage.elementsByTagName(QStringLiteral("t:Contact"));
            for (int i = 0; i < full.size(); ++i)
                items.push_back(
                    std::make_unique<TLocalContact>(fEWSConnection, fCustomFieldList, full.item(i).toElement()));
        }
        progress.Report(pageShare * pageNumber);
        if (!more)
            break;
    }
    // Ends at 100 even when the estimate counted more pages than were read.
    progress.Report(100);
    return true;
}
