/*
 * Builds the text a person reads when the fax server cannot be reached, from language texts. It
 * has a lead naming host and port, the failure reason (from TFaxTCPClient::LastFailure() or a
 * given one) and a next-step line. LogLine puts the same lead and reason on a single line.
 */
#include "client/faxserver/FaxServerUnreachable.h"

#include "client/faxserver/FaxTCPClient.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"

namespace FaxServerUnreachable {

namespace {

QString lead(const QString &host, int port)
{
    // A port of zero or less is left out, so the server shows as "host" rather than "host:0".
    const QString server = port > 0 ? host.trimmed() + QLatin1Char(':') + QString::number(port) : host.trimmed();
    return FormatText(GetLanguageText(kNotReachable), {server});
}

} // namespace

QString Text(const QString &host, int port) { return Text(host, port, TFaxTCPClient::LastFailure()); }

QString Text(const QString &host, int port, const QString &why)
{
    // No address: the settings are the cause.
    if (host.trimmed().isEmpty())
        return GetLanguageText(kNoAddress);
    // The reason gets its own line only when there is one; an empty line then separates the next
    // step.
    return lead(host, port) + (why.isEmpty() ? QString() : QLatin1Char('\n') + why) + QStringLiteral("\n\n") +
           GetLanguageText(kNextStep);
}

QString LogLine(const QString &host, int port)
{
    if (host.trimmed().isEmpty())
        return GetLanguageText(kNoAddress);
    const QString why = TFaxTCPClient::LastFailure();
    // An empty reason adds no trailing blank.
    return why.isEmpty() ? lead(host, port) : lead(host, port) + QLatin1Char(' ') + why;
}

} // namespace FaxServerUnreachable
