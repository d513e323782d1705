// Reads arbitrary token endpoint replies and user-information answers: a reply either gives an
// access token or fails with a clear error.
#include "transports/oauth/OAuth.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        if (TOAuth::ReadTokenReply(reply).AccessToken.isEmpty())
            std::abort();
    } catch (const EOAuthError &error) {
        if (error.Message().isEmpty())
            std::abort();
    }
    TOAuth::GetJSONParamValue(QStringLiteral("email"), reply);
    TOAuth::GetJSONParamValue(QStringLiteral("mail"), reply);
    return 0;
}
