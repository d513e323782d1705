// Runs the fax field command finder over arbitrary page texts (pages split at form feeds) and
// checks that its results stay consistent.
#include "documents/ordertext/FaxFieldProcessor.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "inconsistent result: %s\n", what);
        std::abort();
    }
}

// Both runs must give at least one fax record, one ignore flag and one fax index per page, and
// every index must point into FaxFields.
void CheckResults(const TFaxFieldProcessor &p, qsizetype pages)
{
    Check(!p.FaxFields.isEmpty(), "no fax record");
    Check(p.IgnoredPage.size() == pages, "ignored pages");
    Check(p.PageToFaxAssociation.size() == pages, "page assignment size");
    for (const qint32 index : p.PageToFaxAssociation)
        Check(index >= 0 && index < p.FaxFields.size(), "page assigned to no fax");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The folder is made once per process. Each input overwrites page0, page1 and so on in it.
    static QTemporaryDir folder;
    // At most eight pages are kept. An input without a form feed, even an empty one, still gives
    // one page.
    const QList<QByteArray> pages =
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\f').mid(0, 8);
    QStringList files;
    for (const QByteArray &page : pages) {
        const QString name = folder.filePath(QStringLiteral("page%1.txt").arg(files.size()));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(page) != page.size())
            std::abort();
        files << name;
    }

    TFaxFieldProcessor processor;
    // Log lines are dropped.
    processor.SetLogSink([](const QString &) {});
    processor.ReadTXTFiles(files, false);
    processor.ParseFaxFields();
    CheckResults(processor, files.size());

    TFaxFieldProcessor withoutPages;
    withoutPages.SetLogSink([](const QString &) {});
    // The same bytes go in as one text with no page files. Both per-page lists must then stay
    // empty.
    withoutPages.ParseFaxFields(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    CheckResults(withoutPages, 0);
    return 0;
}
