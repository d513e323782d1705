/*
 * Loads a DATAPACKET XML document into flat storage and answers typed lookups by record and field
 * name. LoadFromFile and LoadFromData reset the packet, reserve room for text and hand a stream
 * reader to Load. Load walks the elements once, numbers field names through FieldIndex and appends
 * each ROW's attributes as cells whose values are copied end to end into one string. Cell finds a
 * row's slice of cells through m_rowStarts and the field number through the lower-cased name, and
 * IsNull and every As... accessor go through it. A failed load keeps only the error text, so
 * RecordCount is then zero.
 */
#include "commons_clients/records/ClientDataPacket.h"

#include "commons_clients/system/ExchangeLimits.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {
// Element names are compared with the ASCII literals ignoring case, so <RowData> and <ROWDATA> are
// both taken.
bool sameName(QStringView a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }
} // namespace

void TClientDataPacket::clear()
{
    m_fieldIndex.clear();
    m_values.clear();
    m_cells.clear();
    m_rowStarts.clear();
    m_error.clear();
}

// Numbers names in order of first sight: the next number is the hash size, so numbers run 0, 1, 2
// without gaps. Example: "id", then "name", then "id" again give 0, 1, 0. The caller must pass the
// name already lower-cased.
int TClientDataPacket::FieldIndex(const QString &lowerName)
{
    const auto found = m_fieldIndex.constFind(lowerName);
    if (found != m_fieldIndex.constEnd())
        return found.value();
    const int index = int(m_fieldIndex.size());
    m_fieldIndex.insert(lowerName, index);
    return index;
}

// Also null for a record out of range or a field never seen. A row's cells run from its
// m_rowStarts entry to the next row's entry, and the last row's cells run to the end of m_cells.
const TClientDataPacket::TCell *TClientDataPacket::Cell(int record, const QString &name) const
{
    if (record < 0 || record >= m_rowStarts.size())
        return nullptr;
    const auto found = m_fieldIndex.constFind(name.toLower());
    if (found == m_fieldIndex.constEnd())
        return nullptr;
    const qsizetype begin = m_rowStarts.at(record);
    const qsizetype end = record + 1 < m_rowStarts.size() ? m_rowStarts.at(record + 1) : m_cells.size();
    // The last of equal names wins, as a row read into a map would keep it.
    for (qsizetype i = end; i > begin; --i)
        if (m_cells.at(i - 1).Field == found.value())
            return &m_cells.at(i - 1);
    return nullptr;
}

bool TClientDataPacket::LoadFromFile(const QString &path)
{
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // Checked before any reading, so an oversized file leaves the packet empty with only this
    // message.
    if (file.size() > ExchangeLimits::kMaxPacketBytes) {
        m_error = QStringLiteral("%1: %2 bytes, more than a data packet may hold").arg(path).arg(file.size());
        return false;
    }
    // Values take at most one character per byte of the file.
    m_values.reserve(qsizetype(file.size()));
    // Read as it streams in: the file is never held a second time in memory.
    QXmlStreamReader xml(&file);
    return Load(xml);
}

bool TClientDataPacket::LoadFromData(const QByteArray &data)
{
    clear();
    m_values.reserve(data.size());
    QXmlStreamReader xml(data);
    return Load(xml);
}

// Tracks element depth by hand: the root must be DATAPACKET at depth 1, ROWDATA counts only at
// depth 2, and ROW only as a direct child of the open ROWDATA; all other elements are passed over.
// rowDataDepth is -1 outside ROWDATA.
bool TClientDataPacket::Load(QXmlStreamReader &xml)
{
    bool sawRoot = false;
    int rowDataDepth = -1;
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = xml.name();
            if (depth == 1) {
                if (!sameName(name, "DATAPACKET")) {
                    m_error = QStringLiteral("not a data packet (root element %1)").arg(name.toString());
                    break;
                }
                sawRoot = true;
            } else if (sameName(name, "FIELD") && rowDataDepth < 0) {
                const QString field = xml.attributes().value(QLatin1String("attrname")).toString().trimmed().toLower();
                if (!field.isEmpty())
                    FieldIndex(field);
            } else if (sameName(name, "ROWDATA") && depth == 2) {
                rowDataDepth = depth;
            } else if (sameName(name, "ROW") && rowDataDepth >= 0 && depth == rowDataDepth + 1) {
                // The row's first cell is recorded before its attributes are appended, so a ROW
                // without attributes still counts as a record whose fields are all null.
                m_rowStarts.append(m_cells.size());
                for (const QXmlStreamAttribute &a : xml.attributes()) {
                    const QStringView value = a.value();
                    // Start is the length of m_values before the append, so the cell points at its
                    // own copy. Example: with m_values "abc", the value "xy" becomes cell {field,
                    // 3, 2} and m_values becomes "abcxy". Attribute names not seen before get
                    // their field numbers here, which is why HasField also knows names seen only
                    // on rows.
                    m_cells.append({FieldIndex(a.name().toString().toLower()), m_values.size(), value.size()});
                    m_values.append(value);
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Leaving ROWDATA ends the row section, and FIELD elements after it register again.
            if (depth == rowDataDepth)
                rowDataDepth = -1;
            --depth;
        }
    }
    // A parse error is reported with the reader's line number, and only when no root error came
    // first.
    if (m_error.isEmpty() && xml.hasError())
        m_error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    if (m_error.isEmpty() && !sawRoot)
        m_error = QStringLiteral("empty data packet");
    // Releases the unused part of the room that was reserved from the input size.
    m_values.squeeze();
    m_cells.squeeze();
    m_rowStarts.squeeze();
    // On failure everything read so far is dropped but the message is kept, so callers see zero
    // records and the ErrorText.
    if (!m_error.isEmpty()) {
        const QString error = m_error;
        clear();
        m_error = error;
        return false;
    }
    return true;
}

bool TClientDataPacket::HasField(const QString &name) const { return m_fieldIndex.contains(name.toLower()); }

// A missing record or an unknown field also counts as null, while an attribute present with an
// empty value is not null.
bool TClientDataPacket::IsNull(int record, const QString &name) const { return Cell(record, name) == nullptr; }

QString TClientDataPacket::AsString(int record, const QString &name) const
{
    const TCell *cell = Cell(record, name);
    // Copies the cell's slice out of the shared text; a missing cell gives a null QString.
    return cell ? m_values.mid(cell->Start, cell->Length) : QString();
}

bool TClientDataPacket::AsInteger(int record, const QString &name, int &value) const
{
    if (IsNull(record, name))
        return false;
    bool ok = false;
    // Blanks around the number are allowed: " 42 " gives 42, while "4.2" or "" fail and leave
    // value unchanged.
    const int v = AsString(record, name).trimmed().toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

bool TClientDataPacket::AsBoolean(int record, const QString &name) const
{
    bool value = false;
    // Only text that parses and reads true gives true; "yes" and "2" both give false.
    return !IsNull(record, name) && ParseBoolean(AsString(record, name), value) && value;
}

QDateTime TClientDataPacket::AsDateTime(int record, const QString &name) const
{
    return IsNull(record, name) ? QDateTime() : ParseDateTime(AsString(record, name));
}

bool TClientDataPacket::ParseBoolean(const QString &text, bool &value)
{
    const QString t = text.trimmed();
    // value is written only when the text is recognized, so a false return leaves the caller's
    // value as it was.
    if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1")) {
        value = true;
        return true;
    }
    if (t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0")) {
        value = false;
        return true;
    }
    return false;
}

QDateTime TClientDataPacket::ParseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // Groups 1 to 3 are the date, 4 and 5 hour and minute, 6 seconds and 7 one to three
    // millisecond digits. Absent groups capture empty and toInt turns them into 0, so a date alone
    // gives midnight.
    static const QRegularExpression packetForm(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:T(\\d{1,2}):(\\d{2})(?::(\\d{2})(\\d{1,3})?)?)?$"));
    const auto m = packetForm.match(t);
    if (m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        QString ms = m.captured(7);
        // Millisecond digits are a fraction padded on the right: "5" means 500 and "12" means 120.
        while (!ms.isEmpty() && ms.size() < 3)
            ms.append(QLatin1Char('0'));
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms.toInt());
        // A text in the packet form with an impossible date or time is invalid at once, without
        // trying ISO 8601.
        if (!date.isValid() || !time.isValid())
            return {};
        return QDateTime(date, time);
    }
    // Next comes a full ISO 8601 date and time, then a bare ISO date taken at midnight.
    QDateTime iso = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!iso.isValid()) {
        const QDate date = QDate::fromString(t, Qt::ISODate);
        if (date.isValid())
            iso = QDateTime(date, QTime(0, 0));
    }
    // Results given in UTC or with an offset are turned into local time, so every valid result is
    // local, as the packet form is.
    if (iso.isValid() && iso.timeSpec() != Qt::LocalTime)
        iso = iso.toLocalTime();
    return iso;
}
