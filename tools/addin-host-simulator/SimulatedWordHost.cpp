/*
 * Backs the played word processor. A data source is read from a ';'-separated text file, and the
 * add-in steps through it and merges record by record. A Standard bar holds buttons found by tag,
 * and a printer and a print counter are driven by the add-in. Records are numbered from 1, and the
 * active record is 0 until SetActiveRecord moves it.
 */
#include "tools/addin-host-simulator/SimulatedWordHost.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

bool TSimulatedDataSource::Load(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Empty lines are dropped, so a file of blank lines fails to load and no blank line becomes a
    // record.
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return false;
    m_name = QFileInfo(file).absoluteFilePath();
    // A record with fewer fields than the header gives empty values for the rest through
    // FieldValue.
    m_fields = lines.first().trimmed().split(QLatin1Char(';'));
    for (qsizetype i = 1; i < lines.size(); ++i)
        m_records.append(lines[i].trimmed().split(QLatin1Char(';')));
    return true;
}

void TSimulatedDataSource::SetActiveRecord(int record)
{
    switch (record) {
    case FirstDataSourceRecord:
    case FirstMergeRecord:
        m_active = 1;
        break;
    case NextDataSourceRecord:
    case NextMergeRecord:
        // Clamped to the record count: with 3 records, Next from record 3 stays on 3.
        m_active = qMin(m_active + 1, RecordCount());
        break;
    default:
        // Any other value is taken as the record number itself.
        m_active = record;
    }
}

void TSimulatedDataSource::MergeActiveRecordTo(const QString &fileName)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an earlier file in place.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        throw THostError(QStringLiteral("Cannot write %1").arg(fileName).toStdString());
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        out.write((m_fields[i] + QStringLiteral(": ") + FieldValue(int(i) + 1) + QLatin1Char('\n')).toUtf8());
    if (!out.commit())
        throw THostError(QStringLiteral("Cannot write %1").arg(fileName).toStdString());
    std::printf("merged record %d into %s\n", m_active, qPrintable(fileName));
}

std::shared_ptr<ICommandBarButton> TSimulatedCommandBar::FindButtonByTag(const QString &tag) { return Button(tag); }

std::shared_ptr<ICommandBarButton> TSimulatedCommandBar::AddButton(const QString &tag, int before)
{
    std::printf("Standard: add button %s at %d\n", qPrintable(tag), before);
    m_buttons.push_back(std::make_shared<TSimulatedButton>(QStringLiteral("Standard"), tag));
    return m_buttons.back();
}

std::shared_ptr<TSimulatedButton> TSimulatedCommandBar::Button(const QString &tag) const
{
    for (const auto &button : m_buttons)
        if (button->Tag() == tag && !button->Deleted())
            return button;
    return nullptr;
}

void TSimulatedWordHost::SetActivePrinter(const QString &printerName)
{
    std::printf("active printer: %s\n", qPrintable(printerName));
    m_printer = printerName;
}

void TSimulatedWordHost::PrintActiveDocument()
{
    ++m_prints;
    std::printf("printed the active document on %s\n", qPrintable(m_printer));
}

std::shared_ptr<ICommandBar> TSimulatedWordHost::CommandBar(const QString &name)
{
    return name == QLatin1String("Standard") ? m_standard : nullptr;
}
