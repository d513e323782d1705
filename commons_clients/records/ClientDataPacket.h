#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class QXmlStreamReader;

// Reads the XML data packets the fax server writes ("FaxTemplates.xml", "Extensions.xml"):
// DATAPACKET with METADATA/FIELDS/FIELD declarations and ROWDATA/ROW records whose field values are
// attributes. Field names match ignoring case; a field missing from a row is null. Every reader of
// these files goes through this class so that they all accept the same variants.
class TClientDataPacket
{
public:
    bool LoadFromFile(const QString &path);
    bool LoadFromData(const QByteArray &data);
    QString ErrorText() const { return m_error; }

    int RecordCount() const { return int(m_rowStarts.size()); }
    // Declared in the metadata or present on at least one record.
    bool HasField(const QString &name) const;
    bool IsNull(int record, const QString &name) const;

    QString AsString(int record, const QString &name) const;
    // False when the field is null or not an integer.
    bool AsInteger(int record, const QString &name, int &value) const;
    // Null or unreadable values count as False.
    bool AsBoolean(int record, const QString &name) const;
    // Invalid when null or not a date.
    QDateTime AsDateTime(int record, const QString &name) const;

    // "TRUE"/"FALSE"/"1"/"0" (any case, surrounding blanks ignored).
    static bool ParseBoolean(const QString &text, bool &value);
    // The packet form yyyymmddThh:nn:sszzz (time and milliseconds optional) and ISO 8601.
    static QDateTime ParseDateTime(const QString &text);

private:
    // One attribute of a row: its field and where its value lies in m_values.
    struct TCell
    {
        int Field;
        qsizetype Start;
        qsizetype Length;
    };

    bool Load(QXmlStreamReader &xml);
    int FieldIndex(const QString &lowerName);
    // The row's cell of that field; null when the row has none.
    const TCell *Cell(int record, const QString &name) const;

    void clear();

    // Every value of every row lies in one text and every cell in one list, so a packet takes a
    // small multiple of its size in memory; names are looked up in a hash, so reading is linear.
    QHash<QString, int> m_fieldIndex; // lower-case name -> field number
    QString m_values;
    QList<TCell> m_cells;
    QList<qsizetype> m_rowStarts; // first cell of each row
    QString m_error;
};
