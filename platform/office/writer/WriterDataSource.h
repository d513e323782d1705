#pragma once

#include "platform/office/MailMergeDataSource.h"
#include "platform/office/writer/WriterBridge.h"

#include <QJsonObject>
#include <QList>

#include <memory>

// A Writer document's mail-merge data source (a database registered in LibreOffice: a CSV file,
// a spreadsheet, ...) as the bridge read it: field names, record count and which records take
// part. Records outside the filter the user keeps on the table in the data source are excluded.
// The record cursor lives here; values and merges are fetched per record.
class TWriterDataSource : public IMailMergeDataSource
{
public:
    // `description`: the bridge's answer {"name", "fields", "count", "included"}.
    TWriterDataSource(std::shared_ptr<TWriterBridge> bridge, const QJsonObject &description);

    QString Name() const override { return m_name; }
    QStringList FieldNames() const override { return m_fields; }
    int RecordCount() const override { return m_count; }
    int ActiveRecord() const override { return m_active; }
    void SetActiveRecord(int record) override;
    bool Included() const override;
    QString FieldValue(int index) const override;
    // Merged by Writer and saved in Word 97 format, the type the ".doc" of the name says.
    void MergeActiveRecordTo(const QString &fileName) override;
    // Writer writes the records as PDF, several in one merge: it loads the letter once for them.
    // Cancel breaks a merge off at once (IWordHost::AbortCalls), so more records per merge cost
    // the user no wait.
    static constexpr int kRecordsPerMerge = 10;
    QString MergedDocumentSuffix() const override { return QStringLiteral("pdf"); }
    int RecordsPerMerge() const override { return kRecordsPerMerge; }
    void MergeRecordsTo(const QList<int> &records, const QStringList &fileNames) override;

private:
    int nextIncluded(int after) const;

    std::shared_ptr<TWriterBridge> m_bridge;
    QString m_name;
    QStringList m_fields;
    int m_count = 0;
    QList<bool> m_included;
    int m_active = 1;
};
