// Reads arbitrary requests to the sign-in's redirect listener, as they arrive in pieces: only a
// redirect with the expected state hands on a code or an error.
#include "transports/oauth/OAuthRedirectListener.h"

#include <cstdint>
#include <cstdlib>

namespace {

const QString kState = QStringLiteral("Xq3-state_Z");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using TKind = TOAuthRedirectListener::TRequest::TKind;
    const QByteArray received(reinterpret_cast<const char *>(data), qsizetype(size));
    // As the bytes come in, a request is read again after each piece.
    for (qsizetype end = 0; end < received.size(); end += 512)
        TOAuthRedirectListener::ReadRequest(received.left(end), kState);
    const TOAuthRedirectListener::TRequest request = TOAuthRedirectListener::ReadRequest(received, kState);
    const bool handedOn = request.Kind == TKind::Code || request.Kind == TKind::Error;
    // Without a state asked for, nothing is handed on.
    if (handedOn && TOAuthRedirectListener::ReadRequest(received, QString()).Kind != TKind::StateRejected)
        std::abort();
    if (request.Kind == TKind::Code && request.Code != request.Code.trimmed())
        std::abort();
    return 0;
}
