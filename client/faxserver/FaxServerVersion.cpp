/*
 * Tells the fax server's journal version from the greeting that the TCP connect check returns,
 * once a signed-in owner and the IP setting are present.
 */
#include "client/faxserver/FaxServerVersion.h"

#include "client/faxserver/FaxServerEnvironment.h"
#include "client/faxserver/FaxTCPClient.h"

int TFaxServerVersion::FromGreeting(const QString &greeting)
{
    // This test is case-sensitive and matches anywhere in the greeting. The two tests below need
    // the whole greeting to match, ignoring case.
    if (greeting.contains(QLatin1String("Quorvane 6.")))
        return 2;
    if (greeting.compare(QLatin1String("Quorvane 4.1"), Qt::CaseInsensitive) == 0 ||
        greeting.compare(QLatin1String("Quorvane 5.0"), Qt::CaseInsensitive) == 0)
        return 1;
    return -1;
}

int TFaxServerVersion::GetServerVersion(const TFaxServerEnvironment &environment)
{
    // Either missing condition returns -1 without contacting the server.
    if (environment.OwnerEmail().isEmpty() || !environment.IsIP())
        return -1;
    const QString greeting = TFaxTCPClient::TCPConnectCheck(environment.ServerIP(), environment.ServerPort());
    return greeting.isEmpty() ? -1 : FromGreeting(greeting);
}
