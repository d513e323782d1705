#pragma once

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
};
