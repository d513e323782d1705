/*
 * Keeps a contact's fields in three parallel lists that every add and clear changes together, so
 * one index names a field's name, value and id; name lookups ignore case, id lookups match
 * exactly, and each answers the first match.
 */
#include "transports/addressbooks/ContactFields.h"

void TContactFields::Clear()
{
    fNames.clear();
    fValues.clear();
    fIDs.clear();
}

void TContactFields::Add(const QString &fieldName, const QString &value, qint32 id)
{
    fNames.append(fieldName);
    fValues.append(value);
    fIDs.append(id);
}

int TContactFields::IndexOfName(const QString &fieldName) const
{
    for (int i = 0; i < fNames.size(); ++i)
        if (fNames[i].compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TContactFields::IndexOfID(qint32 fieldID) const { return int(fIDs.indexOf(fieldID)); }

qint32 TContactFields::GetFieldIDByName(const QString &fieldName) const
{
    const int i = IndexOfName(fieldName);
    // A missing name answers kNoFieldId rather than -1.
    return i < 0 ? kNoFieldId : fIDs[i];
}

QString TContactFields::GetValueByID(qint32 fieldID) const
{
    const int i = IndexOfID(fieldID);
    return i < 0 ? QString() : fValues[i];
}

bool TContactFields::IsExists(const QString &fieldName) const { return IndexOfName(fieldName) >= 0; }

bool TContactFields::IsExists(qint32 fieldID) const { return IndexOfID(fieldID) >= 0; }

QString TContactFields::GetByName(const QString &FieldName) const
{
    const int i = IndexOfName(FieldName);
    return i < 0 ? QString() : fValues[i];
}

void TContactFields::PutByName(const QString &FieldName, const QString &Value)
{
    const int i = IndexOfName(FieldName);
    if (i >= 0)
        fValues[i] = Value;
    else
        Add(FieldName, Value, Count());
}
