#include "transports/core/ConnectionFailureText.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"

namespace ConnectionFailureText {

QString ForSocketError(QAbstractSocket::SocketError error, const QString &systemWords)
{
    int number = 0;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        number = kRefused;
        break;
    case QAbstractSocket::RemoteHostClosedError:
        number = kClosedByServer;
        break;
    case QAbstractSocket::HostNotFoundError:
        number = kHostNotFound;
        break;
    case QAbstractSocket::SocketTimeoutError:
        number = kTimedOut;
        break;
    case QAbstractSocket::NetworkError:
        number = kNetwork;
        break;
    case QAbstractSocket::SocketAccessError:
        number = kNotAllowed;
        break;
    default:
        break;
    }
    const QString words = number ? GetLanguageText(number) : QString();
    return words.isEmpty() ? systemWords : words;
}

QString Text(int number, const QVariantList &values) { return FormatText(GetLanguageText(number), values); }

} // namespace ConnectionFailureText
