#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The mail-merge data source of a document with its record cursor. Record numbers start at 1;
// the special positions move the cursor as the host's merge does.
class IMailMergeDataSource
{
public:
    enum TRecordPosition {
        FirstMergeRecord = -4,
        NextMergeRecord = -2,
        FirstDataSourceRecord = -6,
        NextDataSourceRecord = -8,
    };

    virtual ~IMailMergeDataSource() = default;

    // The source's name (its file); empty when the document has no source attached.
    virtual QString Name() const = 0;
    virtual QStringList FieldNames() const = 0;
    // May be negative when the host cannot count the records.
    virtual int RecordCount() const = 0;

    virtual int ActiveRecord() const = 0;
    // A record number or one of the TRecordPosition values.
    virtual void SetActiveRecord(int record) = 0;
    // The active record takes part in the merge (not excluded in the recipient list).
    virtual bool Included() const = 0;
    // The value of field `index` (1-based, in FieldNames order) of the active record as text.
    virtual QString FieldValue(int index) const = 0;

    // Merges the active record into a new document and saves it as `fileName`, closing the merged
    // document afterwards. Throws THostError when the host fails.
    virtual void MergeActiveRecordTo(const QString &fileName) = 0;

    // The file type MergeRecordsTo writes: the word processor's own "doc", unless the host writes
    // the records as "pdf", whose pages need no office program to become fax pages.
    virtual QString MergedDocumentSuffix() const { return QStringLiteral("doc"); }
    // How many records MergeRecordsTo takes at once: a host that merges several in one go, which
    // costs it far less than one merge per record, says how many.
    virtual int RecordsPerMerge() const { return 1; }
    // Merges each record into a document of its own, `fileNames[i]` for `records[i]`. Leaves the
    // active record on the last one. Throws THostError when the host fails; some documents may be
    // written by then.
    virtual void MergeRecordsTo(const QList<int> &records, const QStringList &fileNames)
    {
        for (qsizetype i = 0; i < records.size() && i < fileNames.size(); ++i) {
            SetActiveRecord(records[i]);
            MergeActiveRecordTo(fileNames[i]);
        }
    }
};
