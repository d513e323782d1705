#pragma once

#include "transports/ews/Contact.h"

// A contact of a mailbox contacts folder, or a ResolveNames result (then without parent folder
// and read-only).
class TLocalContact : public EWS::TContact
{
public:
    TLocalContact(TEWSConnection *_EWSConnection, const QList<TContactCustomField> &customFields,
                  const QDomElement &node);
    TLocalContact(TEWSConnection *_EWSConnection, const QList<TContactCustomField> &customFields,
                  const TItemID &parentFolderId);

    void LoadFromNode(const QDomElement &node) override;
    bool ReadOnly() const override { return FParentFolderID.IsEmpty(); }
    bool Save(QString &errorMessage) override;

private:
    bool Create(QString &errorMessage);
    bool Update(QString &errorMessage);
    // The custom values as t:ExtendedProperty elements.
    QByteArray ExtendedProperty(const TContactCustomFieldValue &value) const;
    void AddCustomFields(const QList<TContactCustomField> &customFields);
};
