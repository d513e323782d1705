/*
 * Wraps the bridge's JSON description of a mail-merge data source and keeps the record cursor
 * locally, while field values and merges are fetched from the bridge for the active record.
 * Records are numbered from 1, and `m_included` is indexed from 0. The merge codes of
 * SetActiveRecord skip excluded records, but the data-source codes do not.
 */
#include "platform/office/writer/WriterDataSource.h"

#include "platform/office/ConnectionPoint.h"

#include <QJsonArray>

TWriterDataSource::TWriterDataSource(std::shared_ptr<TWriterBridge> bridge, const QJsonObject &description)
    : m_bridge(std::move(bridge)), m_name(description.value(QStringLiteral("name")).toString()),
      m_count(description.value(QStringLiteral("count")).toInt())
{
    for (const QJsonValue &field : description.value(QStringLiteral("fields")).toArray())
        m_fields.append(field.toString());
    for (const QJsonValue &included : description.value(QStringLiteral("included")).toArray())
        m_included.append(included.toBool());
}

int TWriterDataSource::nextIncluded(int after) const
{
    // Records beyond the end of `m_included` count as included. With nothing left it returns
    // `after`. Example: count 3 and included [true, false, true] give nextIncluded(1) = 3, while
    // nextIncluded(3) stays 3.
    for (int record = after + 1; record <= m_count; ++record)
        if (m_included.value(record - 1, true))
            return record;
    return after;
}

void TWriterDataSource::SetActiveRecord(int record)
{
    switch (record) {
    case FirstDataSourceRecord:
        m_active = 1;
        break;
    case NextDataSourceRecord:
        // This stops at the last record, and stays at 1 when the count is 0.
        m_active = qMin(m_active + 1, qMax(m_count, 1));
        break;
    case FirstMergeRecord:
        // With no included record nextIncluded(0) returns 0, so the cursor falls back to 1.
        m_active = qMax(nextIncluded(0), 1);
        break;
    case NextMergeRecord:
        m_active = nextIncluded(m_active);
        break;
    default:
        if (record < 1 || record > m_count)
            throw THostError(QStringLiteral("The data source has no record %1").arg(record).toStdString());
        m_active = record;
    }
}

// Unlike nextIncluded, this reads a record with no entry in the list as not included.
bool TWriterDataSource::Included() const { return m_included.value(m_active - 1, false); }

QString TWriterDataSource::FieldValue(int index) const
{
    return m_bridge->Call(QStringLiteral("fieldValue"), {m_active, index}).toString();
}

void TWriterDataSource::MergeActiveRecordTo(const QString &fileName)
{
    m_bridge->Call(QStringLiteral("merge"), {m_active, fileName}, TWriterBridge::kLongCallTimeoutMs);
}

void TWriterDataSource::MergeRecordsTo(const QList<int> &records, const QStringList &fileNames)
{
    if (records.isEmpty())
        return;
    // Every number is checked before the bridge is called, so an out-of-range record throws and
    // nothing is merged.
    QJsonArray numbers;
    for (const int record : records) {
        if (record < 1 || record > m_count)
            throw THostError(QStringLiteral("The data source has no record %1").arg(record).toStdString());
        numbers.append(record);
    }
    m_bridge->Call(QStringLiteral("mergeRecords"), {numbers, QJsonArray::fromStringList(fileNames)},
                   TWriterBridge::kLongCallTimeoutMs);
    // The cursor is left on the last record of the batch.
    m_active = records.last();
}
