// Reads arbitrary memories of sent scan files. A file the memory is told of, under any name a
// scan folder may hold, is still known after the memory is read again from its file.
#include "FuzzTempFolder.h"
#include "documents/capture/ScanEngineMemory.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The store's folder must be private, as the temporary folder is.
    static const QString store = QDir(FuzzTempFolder()).filePath(QStringLiteral("ScanMemory.txt"));
    static const QString scanFolder = QDir(FuzzTempFolder()).filePath(QStringLiteral("scan"));
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    QFile file(store);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        std::abort();
    file.close();

    TScanEngineMemory memory(store);
    // The input's start (up to a NUL, which no file name holds) names a scan file too.
    const qsizetype nul = content.indexOf('\0');
    const QString name = QString::fromUtf8(content.left(nul < 0 ? 64 : qMin<qsizetype>(nul, 64)));
    const QString scanFile = QDir(scanFolder).filePath(name.isEmpty() ? QStringLiteral("scan.pdf") : name);
    const TScanEngineMemory::TFileState state{qint64(size), QDateTime::fromMSecsSinceEpoch(1700000000000)};
    memory.SetProcessed(scanFile, state);
    if (!memory.WasProcessed(scanFile, state))
        std::abort();
    const TScanEngineMemory again(store);
    if (!again.WasProcessed(scanFile, state))
        std::abort();
    return 0;
}
