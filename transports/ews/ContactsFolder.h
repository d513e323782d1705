#pragma once

#include "transports/ews/BaseFolder.h"
#include "transports/ews/ContactCustomField.h"

#include <QList>

#include <memory>
#include <vector>

namespace EWS {
class TContact;
}
class TLocalContact;

using TContactList = std::vector<std::unique_ptr<EWS::TContact>>;

// A contacts folder of the mailbox; loads its contacts page by page.
class TContactsFolder : public TBaseFolder
{
public:
    TContactsFolder(TEWSConnection *_EWSConnection, const QList<TContactCustomField> &customFieldList,
                    const QDomElement &node = QDomElement());

    const QList<TContactCustomField> &CustomFieldList() const { return fCustomFieldList; }

    // All contacts of the folder; those of pages before a failure stay in the list.
    bool GetItems(TContactList &items, QString &errorMessage, const TLoadingProgressEvent &_onChangeProgress);
    // The contacts with a word of their display name starting with the pattern (ignoring case).
    bool SearchItemsByName(const QString &searchPattern, TContactList &items, QString &errorMessage,
                           const TLoadingProgressEvent &_onChangeProgress);
    std::unique_ptr<TLocalContact> AddItem();

    static constexpr int PageSize = 100;

private:
    bool LoadContacts(const QString *pattern, TContactList &items, QString &errorMessage,
                      const TLoadingProgressEvent &progress);

    QList<TContactCustomField> fCustomFieldList;
};
