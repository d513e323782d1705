#pragma once

#include <QList>
#include <QMutex>
#include <QSslCertificate>
#include <QSslConfiguration>

// The certificate authorities one kind of connection trusts: only those given (the tests' own
// CA), or the system's while none are. Set and read from any thread.
class TTrustedCertificates
{
public:
    void Set(const QList<QSslCertificate> &certificates);
    QList<QSslCertificate> Get() const;

    // An HTTPS client's TLS: version 1.2 or later, the peer verified against these authorities.
    QSslConfiguration HttpsConfiguration() const { return HttpsConfiguration(Get()); }
    static QSslConfiguration HttpsConfiguration(const QList<QSslCertificate> &authorities);

private:
    mutable QMutex m_mutex;
    QList<QSslCertificate> m_certificates;
};
