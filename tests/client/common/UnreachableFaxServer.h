#pragma once

#include "client/faxserver/FaxServerUnreachable.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "transports/core/ConnectionFailureText.h"

// The box about a fax server on this machine whose port nobody listens on: the server, the
// connection's words and the next step, under "Server communication".
inline QString UnreachableFaxServerBox(int port)
{
    const QString server = QStringLiteral("127.0.0.1:%1").arg(port);
    return GetLanguageText(FaxServerUnreachable::kCaption) + QStringLiteral(": ") +
           FormatText(GetLanguageText(FaxServerUnreachable::kNotReachable), {server}) + QLatin1Char('\n') + server +
           QStringLiteral(": ") +
           ConnectionFailureText::ForSocketError(QAbstractSocket::ConnectionRefusedError,
                                                 QStringLiteral("Connection refused")) +
           QStringLiteral("\n\n") + GetLanguageText(FaxServerUnreachable::kNextStep);
}
