// Reads arbitrary window-message request frames (JSON) and reply frames. A request read is one
// the client's own sender could have built: built again, it reads the same.
#include "client/ipc/WindowMessageDispatcher.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray frame(reinterpret_cast<const char *>(data), qsizetype(size));
    qint64 result = 0;
    TWindowMessageDispatcher::ParseReply(frame, result);

    TWindowMessageDispatcher::TRequest request;
    if (!TWindowMessageDispatcher::ParseRequest(frame, request))
        return 0;
    // Text that is not valid UTF-16 (an escaped lone surrogate) cannot be written as it was read.
    const auto valid = [](const QString &text) { return QString::fromUtf8(text.toUtf8()) == text; };
    if (!valid(request.message) || !valid(request.data))
        return 0;
    TWindowMessageDispatcher::TRequest again;
    if (!TWindowMessageDispatcher::ParseRequest(
            TWindowMessageDispatcher::BuildRequest(request.message, 0, 0, request.data), again) ||
        again.message != request.message || again.data != request.data)
        std::abort();
    return 0;
}
