// Reads arbitrary send records of a job folder. What a record answers must agree with itself, and
// a fax marked sent must read back sent, with every other fax's state kept.
#include "FuzzTempFolder.h"
#include "documents/capture/SendRecord.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString job = [] {
        const QString folder = QDir(FuzzTempFolder()).filePath(QStringLiteral("job"));
        if (!QDir().mkpath(folder))
            std::abort();
        return folder;
    }();
    const TSendRecord record = TSendRecord::ForJobFolder(job);
    QFile file(record.Path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();

    if (!record.Exists())
        return 0; // larger than any record
    const QList<TSendRecord::TDoubt> doubts = record.InDoubt();
    for (const TSendRecord::TDoubt &doubt : doubts) {
        TSendRecord::TDoubt found;
        if (!record.IsInDoubt(doubt.fax, &found))
            std::abort();
    }
    record.FromEarlierRun();
    const bool allSent = record.AllSent();
    if (allSent && !record.WasSent(0))
        std::abort();

    // Fax 1 is marked sent: the record is written again from what was read.
    const bool firstSent = record.WasSent(0);
    const bool firstInDoubt = record.IsInDoubt(0);
    if (!record.MarkSent(1, 2))
        std::abort();
    if (!record.WasSent(1) || record.IsInDoubt(1) || record.WasSent(0) != firstSent ||
        record.IsInDoubt(0) != firstInDoubt || record.FromEarlierRun())
        std::abort();
    return 0;
}
