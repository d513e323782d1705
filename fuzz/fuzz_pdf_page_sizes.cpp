// Reads arbitrary documents as the print path's look at their pages does: whatever they hold, the
// look answers, within its limits, without a crash or a hang.
#include "platform/printing/PdfPageSizes.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView document(reinterpret_cast<const char *>(data), qsizetype(size));
    PdfPageSizes::DocumentPagesAreThePaper(document, QSizeF(595, 842));
    return 0;
}
