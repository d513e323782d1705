// Reads arbitrary text of the capture block (UTF-16, as the printer side leaves it) into job lines.
// Every job comes from one line: no line end in its names, no blank around its TIFF's.
#include "platform/printing/CaptureChannel.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool oneLine(const QString &name) { return !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n')); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The block holds at most its size in UTF-16 units, up to the first NUL.
    const qsizetype units = qMin<qsizetype>(qsizetype(size / 2), TCaptureChannel::BlockSize / 2);
    const QByteArray aligned(reinterpret_cast<const char *>(data), units * 2);
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(aligned.constData()), units);
    const qsizetype end = text.indexOf(QChar(0));
    if (end >= 0)
        text.truncate(end);
    const QList<TCaptureChannel::TJobLine> jobs = TCaptureChannel::ParseJobLines(text);
    if (jobs.size() > text.size())
        std::abort();
    for (const TCaptureChannel::TJobLine &job : jobs)
        if (!oneLine(job.tiff) || !oneLine(job.tags) || job.tiff != job.tiff.trimmed() ||
            job.tiff.contains(QLatin1Char(';')))
            std::abort();
    return 0;
}
