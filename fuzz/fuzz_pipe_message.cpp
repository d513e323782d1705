// Reads arbitrary pipe documents. Whatever a request holds, the answer that repeats its request
// id must be a document the other side can read, with the same id.
#include "client/ipc/PipeMessage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TPipeDocument request;
    QString error;
    if (!request.Parse(bytes, &error)) {
        if (error.isEmpty() || !request.Elements().isEmpty())
            std::abort();
        return 0;
    }
    StrToPipeCommand(request.Command());
    const QString requestId = request.Value(kPipeRequestIdElement);

    TPipeMessageParametrs values;
    values.Status = kPipeStatusReady;
    TPipeDocument answer;
    if (!answer.Parse(BuildPipeAnswer(pakResponseAnswer, values, requestId)) ||
        answer.Value(QStringLiteral("Status")) != kPipeStatusReady)
        std::abort();
    // XML reads a CR written as it is as a line end.
    QString lineEnds = requestId;
    lineEnds.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString answered = answer.Value(kPipeRequestIdElement);
    if (answered != requestId && answered != lineEnds)
        std::abort();
    return 0;
}
