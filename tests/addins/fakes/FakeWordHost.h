/*
 * Fakes for a word-processor host. FakeWordHost hands out one shared FakeDataSource and one
 * FakeBar through MailMergeDataSource and CommandBar, and tests reach the same objects through the
 * `source` and `bar` references, so whatever a test sets there is what the code under test sees.
 * FakeDataSource keeps a 1-based record cursor that SetActiveRecord moves, and it logs each merge.
 * FakeBar creates FakeButtons whose click raises event 1 through TEventSource. Printer changes and
 * prints are logged, and printing throws THostError while printFails is set.
 */
#pragma once

#include "platform/office/CommandBar.h"
#include "platform/office/EventSource.h"
#include "platform/office/MailMergeDataSource.h"
#include "platform/office/WordHost.h"
#include "tests/common/TestSupport.h"

#include <QMap>
#include <QStringList>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

namespace addintest {

// A data source of records (field values in FieldNames order) with the host's record cursor:
// data-source positions walk every record, merge positions only the included ones.
class FakeDataSource : public IMailMergeDataSource
{
public:
    QString Name() const override { return name; }
    QStringList FieldNames() const override { return fields; }
    // Uses reportedCount when it is set, so a test can report a count that differs from the number
    // of records actually held.
    int RecordCount() const override { return reportedCount.value_or(int(records.size())); }
    int ActiveRecord() const override { return active; }
    // The named constants choose a cursor move, and any other value is taken as a record number.
    // Example with four records and excluded {2}: FirstMergeRecord gives 1, NextMergeRecord gives
    // 3, then 4, then stays at 4.
    void SetActiveRecord(int record) override
    {
        switch (record) {
        case FirstDataSourceRecord:
            active = 1;
            break;
        case NextDataSourceRecord:
            ++active;
            break;
        case FirstMergeRecord:
            active = nextIncluded(0);
            break;
        case NextMergeRecord:
            active = nextIncluded(active);
            break;
        default:
            active = record;
        }
    }
    bool Included() const override { return !excluded.contains(active); }
    // Record and field are both 1-based; QList::value returns an empty value when out of range, so
    // an unset cursor (0) or a missing field reads as an empty string.
    QString FieldValue(int index) const override { return records.value(active - 1).value(index - 1); }
    // onMerge runs before the file is written, so a callback that throws leaves neither a file nor
    // an entry in `merged`.
    void MergeActiveRecordTo(const QString &fileName) override
    {
        if (onMerge)
            onMerge(active);
        qvtest::writeFile(fileName, "merged record " + QByteArray::number(active));
        merged << fileName;
    }
    QString MergedDocumentSuffix() const override { return suffix; }
    int RecordsPerMerge() const override { return recordsPerMerge; }
    // Records the group of record numbers before deferring to the base-class implementation.
    void MergeRecordsTo(const QList<int> &numbers, const QStringList &fileNames) override
    {
        merges << numbers;
        IMailMergeDataSource::MergeRecordsTo(numbers, fileNames);
    }

    QString name = "recipients.csv";
    QStringList fields;
    QList<QStringList> records;
    QList<int> excluded; // record numbers
    std::optional<int> reportedCount;
    int active = 0;
    QStringList merged;
    // Called before each record is merged (the host may fail there by throwing THostError).
    std::function<void(int record)> onMerge;
    // A host that merges several records at once, and the records of each of its merges.
    int recordsPerMerge = 1;
    QString suffix = "doc";
    QList<QList<int>> merges;

private:
    // Returns the first record after `after` that is not excluded, or `after` itself when none is
    // left; FirstMergeRecord therefore gives 0 when every record is excluded.
    int nextIncluded(int after) const
    {
        for (int r = after + 1; r <= int(records.size()); ++r)
            if (!excluded.contains(r))
                return r;
        return after;
    }
};

// enable_shared_from_this lets click() pass a shared_ptr to itself as the Button argument, which
// requires the button to be owned by a shared_ptr, as AddButton's make_shared ensures.
class FakeButton : public ICommandBarButton, public TEventSource, public std::enable_shared_from_this<FakeButton>
{
public:
    explicit FakeButton(QString parameter) : tag(std::move(parameter)) {}
    IConnectionPoint *FindConnectionPoint(const QUuid &id) override { return TEventSource::FindConnectionPoint(id); }
    QString Tag() const override { return tag; }
    void SetTag(const QString &value) override { tag = value; }
    void SetTooltipText(const QString &text) override { tooltip = text; }
    void SetStyle(int value) override { style = value; }
    void SetPicture(const QString &imageName) override { picture = imageName; }
    void Delete() override { deleted = true; }

    // What the host does when the user clicks: raise Click(Button, CancelDefault).
    void click() { Raise(1, {QVariant::fromValue(std::shared_ptr<ICommandBarButton>(shared_from_this())), false}); }

    QString tag, tooltip, picture;
    int style = 0;
    bool deleted = false;
};

class FakeBar : public ICommandBar
{
public:
    // Adds 10 to the button count, so the bar reports ten controls beyond the buttons added here.
    int ControlCount() const override { return int(buttons.size()) + 10; }
    std::shared_ptr<ICommandBarButton> FindButtonByTag(const QString &tag) override
    {
        // Returns the first button with this tag that has not been deleted, so a deleted button is
        // no longer found.
        for (const auto &button : buttons)
            if (button->tag == tag && !button->deleted)
                return button;
        return nullptr;
    }
    // Logs the requested position and always appends a new button; adding again after Delete
    // leaves two entries with the same tag.
    std::shared_ptr<ICommandBarButton> AddButton(const QString &tag, int before) override
    {
        positions << before;
        buttons.push_back(std::make_shared<FakeButton>(tag));
        return buttons.back();
    }
    std::vector<std::shared_ptr<FakeButton>> buttons;
    QList<int> positions;
};

class FakeWordHost : public IWordHost
{
public:
    QString Version() const override { return version; }
    QString ActivePrinter() const override { return printer; }
    void SetActivePrinter(const QString &name) override
    {
        printerChanges << name;
        printer = name;
    }
    void PrintActiveDocument() override
    {
        if (printFails)
            throw THostError("printer offline");
        printedOn << printer;
    }
    std::shared_ptr<IMailMergeDataSource> MailMergeDataSource() override
    {
        return hasSource ? std::shared_ptr<IMailMergeDataSource>(sourceHandle) : nullptr;
    }
    std::shared_ptr<ICommandBar> CommandBar(const QString &name) override
    {
        // The name comparison is case-sensitive, so only "Standard" exactly yields the bar, and
        // only while hasStandardBar is set.
        return hasStandardBar && name == QLatin1String("Standard") ? std::shared_ptr<ICommandBar>(barHandle) : nullptr;
    }

    QString version = "16.0.0.0";
    QString printer = "Office Laser";
    QStringList printerChanges;
    QStringList printedOn;
    bool printFails = false;
    bool hasSource = true;
    bool hasStandardBar = true;
    std::shared_ptr<FakeDataSource> sourceHandle = std::make_shared<FakeDataSource>();
    std::shared_ptr<FakeBar> barHandle = std::make_shared<FakeBar>();
    // These references are bound to the objects the handles hold when the host is built, which
    // relies on the handles being declared first; assigning a new handle later would leave them on
    // the old objects.
    FakeDataSource &source = *sourceHandle;
    FakeBar &bar = *barHandle;
};

} // namespace addintest
