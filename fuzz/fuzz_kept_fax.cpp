// Reads arbitrary fields files of a kept fax. A fax read back names only documents inside its own
// folder, whatever its file says.
#include "FuzzTempFolder.h"
#include "client/compose/KeptFaxStore.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The store, its one fax folder and the folder itself are made once per process. Each input
    // only rewrites fax.json.
    static const QString store = QDir(FuzzTempFolder()).filePath(QStringLiteral("KeptFaxes"));
    static const QString id = QStringLiteral("fuzz-fax");
    static const QString folder = QDir(store).filePath(id);
    static const bool made = QDir().mkpath(folder);
    if (!made)
        std::abort();
    QFile file(QDir(folder).filePath(QStringLiteral("fax.json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();

    const TKeptFaxStore kept(store);
    TKeptFax fax;
    if (!kept.Load(id, fax))
        return 0;
    for (const QString &page : fax.pages) {
        const QString clean = QDir::cleanPath(page);
        // A page passes only if its cleaned path lies under the fax folder and no part below that
        // folder begins with a dot, which rules out ".." and hidden entries.
        if (!clean.startsWith(folder + QLatin1Char('/')) || clean.mid(folder.size()).contains(QLatin1String("/.")))
            std::abort();
    }
    // After a successful load, the store must list just this one fax, whatever its file held.
    if (kept.Ids() != QStringList{id})
        std::abort();
    return 0;
}
