#include "transports/core/ConnectionFailureText.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "tests/common/TestSupport.h"

#include <QMap>
#include <QScopeGuard>

#include <gtest/gtest.h>

// The common ways a connection fails are told in the program's language, whatever language the
// system's words come in; a failure the program has no words for keeps the system's.
TEST(ConnectionFailureText, CommonSocketErrorsAreInTheProgramsLanguageAndOthersKeepTheSystemsWords)
{
    namespace C = ConnectionFailureText;
    const auto english = qScopeGuard([] { LoadLanguage("English", qvtest::sourcePath("data/Languages")); });
    const struct
    {
        QAbstractSocket::SocketError error;
        int text; // 0: the system's words stay
    } cases[] = {
        {QAbstractSocket::ConnectionRefusedError, C::kRefused},
        {QAbstractSocket::RemoteHostClosedError, C::kClosedByServer},
        {QAbstractSocket::HostNotFoundError, C::kHostNotFound},
        {QAbstractSocket::SocketTimeoutError, C::kTimedOut},
        {QAbstractSocket::NetworkError, C::kNetwork},
        {QAbstractSocket::SocketAccessError, C::kNotAllowed},
        {QAbstractSocket::SslHandshakeFailedError, 0},
        {QAbstractSocket::UnknownSocketError, 0},
    };
    const QString system = QStringLiteral("Connection refused");
    QMap<QAbstractSocket::SocketError, QString> inEnglish;
    for (const char *language : {"English", "Deutsch"}) {
        ASSERT_TRUE(LoadLanguage(language, qvtest::sourcePath("data/Languages")));
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(int(c.error)));
            const QString words = C::ForSocketError(c.error, system);
            if (c.text == 0) {
                EXPECT_EQ(words, system);
                continue;
            }
            EXPECT_FALSE(GetLanguageText(c.text).isEmpty());
            EXPECT_EQ(words, GetLanguageText(c.text));
            // German has words of its own, not the English ones
            if (inEnglish.contains(c.error)) {
                EXPECT_NE(words, inEnglish[c.error]);
            }
            inEnglish[c.error] = words;
        }
    }
}
