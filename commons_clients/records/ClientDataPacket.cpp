#include "commons_clients/records/ClientDataPacket.h"

#include "commons_clients/system/ExchangeLimits.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {
bool sameName(QStringView a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }
} // namespace

void TClientDataPacket::clear()
{
    m_fields.clear();
    m_rows.clear();
    m_error.clear();
}

bool TClientDataPacket::LoadFromFile(const QString &path)
{
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > ExchangeLimits::kMaxPacketBytes) {
        m_error = QStringLiteral("%1: %2 bytes, more than a data packet may hold").arg(path).arg(file.size());
        return false;
    }
    // Read as it streams in: the file is never held a second time in memory.
    QXmlStreamReader xml(&file);
    return Load(xml);
}

bool TClientDataPacket::LoadFromData(const QByteArray &data)
{
    clear();
    QXmlStreamReader xml(data);
    return Load(xml);
}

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
                if (!field.isEmpty() && !m_fields.contains(field))
                    m_fields.append(field);
            } else if (sameName(name, "ROWDATA") && depth == 2) {
                rowDataDepth = depth;
            } else if (sameName(name, "ROW") && rowDataDepth >= 0 && depth == rowDataDepth + 1) {
                QHash<QString, QString> row;
                for (const QXmlStreamAttribute &a : xml.attributes())
                    row.insert(a.name().toString().toLower(), a.value().toString());
                m_rows.append(row);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == rowDataDepth)
                rowDataDepth = -1;
            --depth;
        }
    }
    if (m_error.isEmpty() && xml.hasError())
        m_error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    if (m_error.isEmpty() && !sawRoot)
        m_error = QStringLiteral("empty data packet");
    if (!m_error.isEmpty()) {
        const QString error = m_error;
        clear();
        m_error = error;
        return false;
    }
    return true;
}

bool TClientDataPacket::HasField(const QString &name) const
{
    const QString key = name.toLower();
    if (m_fields.contains(key))
        return true;
    for (const auto &row : m_rows)
        if (row.contains(key))
            return true;
    return false;
}

bool TClientDataPacket::IsNull(int record, const QString &name) const
{
    return record < 0 || record >= m_rows.size() || !m_rows[record].contains(name.toLower());
}

QString TClientDataPacket::AsString(int record, const QString &name) const
{
    if (record < 0 || record >= m_rows.size())
        return {};
    return m_rows[record].value(name.toLower());
}

bool TClientDataPacket::AsInteger(int record, const QString &name, int &value) const
{
    if (IsNull(record, name))
        return false;
    bool ok = false;
    const int v = AsString(record, name).trimmed().toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

bool TClientDataPacket::AsBoolean(int record, const QString &name) const
{
    bool value = false;
    return !IsNull(record, name) && ParseBoolean(AsString(record, name), value) && value;
}

QDateTime TClientDataPacket::AsDateTime(int record, const QString &name) const
{
    return IsNull(record, name) ? QDateTime() : ParseDateTime(AsString(record, name));
}

bool TClientDataPacket::ParseBoolean(const QString &text, bool &value)
{
    const QString t = text.trimmed();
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
    static const QRegularExpression packetForm(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:T(\\d{1,2}):(\\d{2})(?::(\\d{2})(\\d{1,3})?)?)?$"));
    const auto m = packetForm.match(t);
    if (m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        QString ms = m.captured(7);
        while (!ms.isEmpty() && ms.size() < 3)
            ms.append(QLatin1Char('0'));
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms.toInt());
        if (!date.isValid() || !time.isValid())
            return {};
        return QDateTime(date, time);
    }
    QDateTime iso = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!iso.isValid()) {
        const QDate date = QDate::fromString(t, Qt::ISODate);
        if (date.isValid())
            iso = QDateTime(date, QTime(0, 0));
    }
    if (iso.isValid() && iso.timeSpec() != Qt::LocalTime)
        iso = iso.toLocalTime();
    return iso;
}
