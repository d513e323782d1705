#pragma once

#include <QString>

// Where the Gmail transport reaches Google: the contacts feed (scheme, host and optional port)
// and the SMTP server with implicit TLS. The token endpoint is part of the OAuth registration.
struct TGoogleEndpoints
{
    QString FeedBase = QStringLiteral("https://www.google.com");
    QString SmtpHost = QStringLiteral("smtp.gmail.com");
    QString SmtpPort = QStringLiteral("465");
};

TGoogleEndpoints GetGoogleEndpoints();
// Replaces the endpoints for this process (tests point them at loopback peers).
void SetGoogleEndpoints(const TGoogleEndpoints &endpoints);
