#pragma once

#include "transports/ews/Contact.h"

// A contact of a mailbox contacts folder, or a ResolveNames result (then without parent folder
// and read-only).
class TLocalContact : public TContact
{
public:
    TLocalContact(TEWSConnection *_EWSConnection, const QList<TContactCustomField> &customFields,
                  const QDomElement &node);
    TLocalContact(TEWSConnection *_EWSConnection, const QList<TContactCustomField> &customFields,
                  const TItemID &parentFolderId);

    void LoadFromNode(const QDomElement &node) override;
    bool ReadOnly() const override { return FParentFolderID.IsEmpty(); }

private:
    void AddCustomFields(const QList<TContactCustomField> &customFields);
};
