#pragma once

#include "platform/office/CommandBar.h"
#include "platform/office/MailMergeDataSource.h"
#include "platform/office/WordHost.h"
#include "tools/addin-host-simulator/SimulatedButton.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

// A data source read from a text file: the first line names the fields, every further line is a
// record; fields are separated by ';'. Every record is included in the merge.
class TSimulatedDataSource : public IMailMergeDataSource
{
public:
    // False when the file cannot be read.
    bool Load(const QString &file);
    QString Name() const override { return m_name; }
    QStringList FieldNames() const override { return m_fields; }
    int RecordCount() const override { return int(m_records.size()); }
    int ActiveRecord() const override { return m_active; }
    void SetActiveRecord(int record) override;
    bool Included() const override { return true; }
    QString FieldValue(int index) const override { return m_records.value(m_active - 1).value(index - 1); }
    // Writes the record's fields as "name: value" lines.
    void MergeActiveRecordTo(const QString &fileName) override;

private:
    QString m_name;
    QStringList m_fields;
    QList<QStringList> m_records;
    int m_active = 0;
};

class TSimulatedCommandBar : public ICommandBar
{
public:
    int ControlCount() const override { return int(m_buttons.size()); }
    std::shared_ptr<ICommandBarButton> FindButtonByTag(const QString &tag) override;
    std::shared_ptr<ICommandBarButton> AddButton(const QString &tag, int before) override;
    std::shared_ptr<TSimulatedButton> Button(const QString &tag) const;

private:
    std::vector<std::shared_ptr<TSimulatedButton>> m_buttons;
};

// The word processor with one active document: prints what the add-in does to it.
class TSimulatedWordHost : public IWordHost
{
public:
    explicit TSimulatedWordHost(QString version) : m_version(std::move(version)) {}
    QString Version() const override { return m_version; }
    QString ActivePrinter() const override { return m_printer; }
    void SetActivePrinter(const QString &printerName) override;
    void PrintActiveDocument() override;
    std::shared_ptr<IMailMergeDataSource> MailMergeDataSource() override { return m_source; }
    std::shared_ptr<ICommandBar> CommandBar(const QString &name) override;

    void SetDataSource(std::shared_ptr<TSimulatedDataSource> source) { m_source = std::move(source); }
    TSimulatedCommandBar &StandardBar() { return *m_standard; }
    int PrintCount() const { return m_prints; }

private:
    QString m_version;
    QString m_printer = QStringLiteral("Default printer");
    int m_prints = 0;
    std::shared_ptr<TSimulatedDataSource> m_source;
    std::shared_ptr<TSimulatedCommandBar> m_standard = std::make_shared<TSimulatedCommandBar>();
};
