#pragma once

#include "transports/addressbooks/ContactFields.h"

#include <QList>
#include <QString>

#include <memory>

enum TAddressBookEntryType { etUser = 0, etCompany = 1, etGroup = 2 };

class TAddressBookEntry;
using TAddressBookEntryPtr = std::shared_ptr<TAddressBookEntry>;
using TAddressBookEntryList = QList<TAddressBookEntryPtr>;

// One contact or group of an address book: well-known properties stored as fields with id -1,
// plus the provider's own fields. Group members are shared with whoever else holds them.
class TAddressBookEntry
{
public:
    static constexpr qint32 kPropertyId = -1;

    QString GetFieldValue(const QString &fieldName, const QString &defaultValue) const;
    QString GetFieldValue(qint32 fieldID, const QString &defValue) const;
    qint32 GetFieldID(const QString &fieldName) const;
    // Replaces the value of an existing field (its id and stored name stay) or appends one.
    void SetFieldValue(const QString &fieldName, const QString &Value, qint32 id);

    // Adds only to a group; answers the new index, or -1.
    int AddGroupMember(const TAddressBookEntryPtr &member);
    void LoadGroupMembers(const TAddressBookEntryList &members);
    // Copies type and fields; members are shared, not copied.
    void Assign(const TAddressBookEntry &entry);
    TAddressBookEntryPtr GetGroupEntry(int Index) const;
    const TAddressBookEntryList &GroupMembers() const { return fGroupMembers; }

    QString ContactName() const { return property(kDisplayName); }
    void SetContactName(const QString &value) { SetFieldValue(kDisplayName, value, kPropertyId); }
    QString FaxNumber() const { return property(kFaxNumber); }
    void SetFaxNumber(const QString &value) { SetFieldValue(kFaxNumber, value, kPropertyId); }
    QString Email() const { return property(kEmail); }
    void SetEmail(const QString &value) { SetFieldValue(kEmail, value, kPropertyId); }
    QString EmailType() const { return property(kEmailType); }
    void SetEmailType(const QString &value) { SetFieldValue(kEmailType, value, kPropertyId); }
    QString Phone() const { return property(kPhone); }
    void SetPhone(const QString &value) { SetFieldValue(kPhone, value, kPropertyId); }
    QString Organization() const { return property(kOrganization); }
    void SetOrganization(const QString &value) { SetFieldValue(kOrganization, value, kPropertyId); }
    QString Revision() const { return property(kRevision); }
    void SetRevision(const QString &value) { SetFieldValue(kRevision, value, kPropertyId); }
    TAddressBookEntryType EntryType() const { return fEntryType; }
    void SetEntryType(TAddressBookEntryType type) { fEntryType = type; }

    const TContactFields &Fields() const { return fEntry; }

    static inline const QString kDisplayName = QStringLiteral("internalDisplayName");
    static inline const QString kFaxNumber = QStringLiteral("internalFaxNumber");
    static inline const QString kEmail = QStringLiteral("internalEmail");
    static inline const QString kEmailType = QStringLiteral("internalEmailType");
    static inline const QString kPhone = QStringLiteral("internalPhone");
    static inline const QString kOrganization = QStringLiteral("internalOrganization");
    static inline const QString kRevision = QStringLiteral("internalRevision");

private:
    QString property(const QString &name) const { return fEntry.GetByName(name); }

    TContactFields fEntry;
    TAddressBookEntryType fEntryType = etUser;
    TAddressBookEntryList fGroupMembers;
};
