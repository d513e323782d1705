/*
 * Turns a connection failure into the program's words: a fixed table picks the language text for
 * six common socket errors, and any other error keeps the system's words, as does one whose text
 * is empty.
 */
#include "transports/core/ConnectionFailureText.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"

namespace ConnectionFailureText {

QString ForSocketError(QAbstractSocket::SocketError error, const QString &systemWords)
{
    static const struct
    {
        QAbstractSocket::SocketError error;
        int text;
    } kWords[] = {
        {QAbstractSocket::ConnectionRefusedError, kRefused}, {QAbstractSocket::RemoteHostClosedError, kClosedByServer},
        {QAbstractSocket::HostNotFoundError, kHostNotFound}, {QAbstractSocket::SocketTimeoutError, kTimedOut},
        {QAbstractSocket::NetworkError, kNetwork},           {QAbstractSocket::SocketAccessError, kNotAllowed},
    };
    for (const auto &w : kWords)
        if (w.error == error) {
            const QString words = GetLanguageText(w.text);
            // An empty language text means there is no translation for that error, so the system's
            // words stand in.
            return words.isEmpty() ? systemWords : words;
        }
    return systemWords;
}

QString Text(int number, const QVariantList &values) { return FormatText(GetLanguageText(number), values); }

} // namespace ConnectionFailureText
