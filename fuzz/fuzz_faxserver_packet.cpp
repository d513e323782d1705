// Reads arbitrary fax-server packets: the data packets of template and extension lists and the
// order journals. A packet reads the same from memory as from its file, and every record answers.
#include "client/faxserver/FaxJournalLog.h"
#include "commons_clients/records/ClientDataPacket.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

// These are the string fields compared between the two loads of each record.
const QStringList kFields{"id",          "filename",           "modifieddate", "description",
                          "isenclosure", "isstandardtemplate", "extension"};

// The name holds the process id, so fuzzing processes running side by side write separate files.
QString packetPath() { return QDir::tempPath() + QStringLiteral("/fuzz-faxserver-packet-%1.xml").arg(::getpid()); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TClientDataPacket inMemory;
    const bool read = inMemory.LoadFromData(bytes);
    // A load that fails must give an error text.
    if (!read && inMemory.ErrorText().isEmpty())
        std::abort();
    // The typed readers run only to exercise odd values; their results are not checked.
    for (int i = 0; i < inMemory.RecordCount(); ++i) {
        int id = 0;
        inMemory.AsInteger(i, QStringLiteral("id"), id);
        inMemory.AsDateTime(i, QStringLiteral("modifieddate"));
        inMemory.AsBoolean(i, QStringLiteral("isEnclosure"));
    }

    const QString path = packetPath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    TClientDataPacket fromFile;
    // Loading from the file must succeed or fail as the load from memory did, with as many
    // records.
    if (fromFile.LoadFromFile(path) != read || fromFile.RecordCount() != inMemory.RecordCount())
        std::abort();
    for (int i = 0; i < fromFile.RecordCount(); ++i)
        for (const QString &field : kFields)
            if (fromFile.AsString(i, field) != inMemory.AsString(i, field))
                std::abort();

    // Both journal modes read the same file, and only must not crash.
    for (const bool pending : {false, true}) {
        QList<TFaxJournalOrder> orders;
        TFaxJournalLog::ParseFaxesListXml(path, pending, orders, QLocale::c());
    }
    // The file is removed so it does not outlast the input.
    QFile::remove(path);
    return 0;
}
