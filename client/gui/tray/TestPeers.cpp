/*
 * Reads the JSON file named by the environment variable and applies each section that is present
 * and not empty. The CA list goes to the three TLS users, the Google section sets the endpoints
 * and the token base, and the Microsoft section sets its token base. The "groupwise" entry loads a
 * simulator fixture as the current environment. Skipped sections leave the program's settings
 * untouched.
 */
#include "client/gui/tray/TestPeers.h"

#include "platform/groupwise/GroupWiseSimulator.h"
#include "platform/groupwise/GroupWiseSimulatorEnvironment.h"
#include "transports/gmail/GoogleEndpoints.h"
#include "transports/gmail/feed/HTTPSender.h"
#include "transports/oauth/OAuth.h"
#include "transports/oauth/OAuthRegistration.h"
#include "transports/smtp/TCPBlockSocket.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>

#include <cstdio>

void TestPeers::ApplyFromEnvironment()
{
    const QString path = qEnvironmentVariable(kEnvironmentName);
    if (path.isEmpty())
        return;
    QFile file(path);
    // An unreadable file or invalid JSON gives an empty object, so nothing is changed. At most 1
    // MiB of the file is read.
    const QJsonObject peers =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.read(1024 * 1024)).object() : QJsonObject();
    if (const QString caFile = peers.value("caFile").toString(); !caFile.isEmpty()) {
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile);
        TOAuth::SetTrustedCaCertificates(authorities);
        THTTPSender::SetTrustedCaCertificates(authorities);
        TTCPBlockSocket::SetTrustedCaCertificates(authorities);
    }
    if (const QJsonObject google = peers.value("google").toObject(); !google.isEmpty()) {
        SetGoogleEndpoints({google.value("feedBase").toString(), google.value("smtpHost").toString(),
                            google.value("smtpPort").toString()});
        const QString tokenBase = google.value("tokenBase").toString();
        // Reads the current registration, changes it and writes it back, so its other fields keep
        // their values. The one token base serves as both the authority and the API base.
        TOAuthRegistration registration = GetOAuthRegistration(TOAuthKind::Google);
        registration.AuthorityBase = tokenBase;
        registration.ApiBase = tokenBase;
        SetOAuthRegistration(TOAuthKind::Google, registration);
    }
    if (const QJsonObject microsoft = peers.value("microsoft").toObject(); !microsoft.isEmpty()) {
        const QString tokenBase = microsoft.value("tokenBase").toString();
        TOAuthRegistration registration = GetOAuthRegistration(TOAuthKind::Microsoft);
        registration.AuthorityBase = tokenBase;
        registration.ApiBase = tokenBase;
        SetOAuthRegistration(TOAuthKind::Microsoft, registration);
    }
    if (const QString fixture = peers.value("groupwise").toString(); !fixture.isEmpty()) {
        auto office = TGroupWiseSimulator::Create();
        QString reason;
        // If the fixture fails to load, the current environment stays as it was and the reason is
        // printed on stderr.
        if (office->LoadFixtureFile(fixture, reason))
            TGroupWiseEnvironment::SetCurrent(std::make_shared<TGroupWiseSimulatorEnvironment>(office));
        else
            std::fprintf(stderr, "The GroupWise fixture %s is not used: %s\n", qPrintable(fixture), qPrintable(reason));
    }
}
