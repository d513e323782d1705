/*
 * Stores a certificate list behind a mutex and builds an HTTPS TLS configuration from it.
 */
#include "transports/core/TrustedCertificates.h"

void TTrustedCertificates::Set(const QList<QSslCertificate> &certificates)
{
    QMutexLocker lock(&m_mutex);
    m_certificates = certificates;
}

QList<QSslCertificate> TTrustedCertificates::Get() const
{
    QMutexLocker lock(&m_mutex);
    return m_certificates;
}

QSslConfiguration TTrustedCertificates::HttpsConfiguration(const QList<QSslCertificate> &authorities)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // An empty list leaves the default configuration's authorities in place, so the system's are
    // trusted.
    if (!authorities.isEmpty())
        tls.setCaCertificates(authorities);
    return tls;
}
