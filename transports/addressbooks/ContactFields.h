#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The fields of one contact as three parallel arrays (name, value, provider field id), in the
// order they were added.
class TContactFields
{
public:
    static constexpr qint32 kNoFieldId = -12345;

    void Clear();
    // Appends without looking for a field of the same name.
    void Add(const QString &fieldName, const QString &value, qint32 id);
    int Count() const { return int(fNames.size()); }

    qint32 GetFieldIDByName(const QString &fieldName) const;
    QString GetValueByID(qint32 fieldID) const;
    bool IsExists(const QString &fieldName) const;
    bool IsExists(qint32 fieldID) const;
    QString GetByName(const QString &FieldName) const;
    // Replaces the first field of that name, or appends it with the field count as its id.
    void PutByName(const QString &FieldName, const QString &Value);

    // Index of the first field of that name ignoring case, -1 when none.
    int IndexOfName(const QString &fieldName) const;
    int IndexOfID(qint32 fieldID) const;

    QStringList fNames;
    QStringList fValues;
    QList<qint32> fIDs;
};
