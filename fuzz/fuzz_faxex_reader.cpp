// Reads arbitrary job files; whatever reads must write as 7-bit text and read back the same.
#include "commons_clients/records/FaxEx.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TFaxEx job;
    QString error;
    if (!job.FromComponentText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &error)) {
        if (error.isEmpty() || !(job == TFaxEx()))
            std::abort();
        return 0;
    }
    const QByteArray text = job.ToComponentText();
    for (const char c : text)
        if (uchar(c) > 127)
            std::abort();
    TFaxEx again;
    if (!again.FromComponentText(text, &error) || !(again == job)) {
        std::fprintf(stderr, "job does not read back: %s\n", qPrintable(error));
        std::abort();
    }
    return 0;
}
