/*
 * Turns the TLS errors of one connection into text: ForUser builds a message for the user and
 * ForLog builds one log line. Both sort each QSslError into a small group with kindOf. Where the
 * error carries a certificate, they add a detail chosen by group: the names it covers, its issuer
 * or a date.
 */
#include "transports/smtp/CertificateProblems.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"

#include <QDateTime>
#include <QSslCertificate>
#include <QStringList>

namespace CertificateProblems {

namespace {

// Groups that share one message and one piece of advice; Other covers every error not listed in
// kindOf.
enum class Kind { OtherHost, Authority, Expired, NotYetValid, Other };

Kind kindOf(QSslError::SslError error)
{
    switch (error) {
    case QSslError::HostNameMismatch:
        return Kind::OtherHost;
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::CertificateUntrusted:
        return Kind::Authority;
    case QSslError::CertificateExpired:
        return Kind::Expired;
    case QSslError::CertificateNotYetValid:
        return Kind::NotYetValid;
    default:
        return Kind::Other;
    }
}

// The host names and addresses the certificate is made out for.
QString namesOf(const QSslCertificate &certificate)
{
    // Subject alternative names come first; only a certificate without them falls back to its
    // common names.
    QStringList names = certificate.subjectAlternativeNames().values();
    if (names.isEmpty())
        names = certificate.subjectInfo(QSslCertificate::CommonName);
    return names.join(QStringLiteral(", "));
}

QString issuerOf(const QSslCertificate &certificate) { return certificate.issuerDisplayName(); }

// The calendar day in UTC, in ISO yyyy-MM-dd form, without a time.
QString day(const QDateTime &time) { return time.toUTC().date().toString(Qt::ISODate); }

// The detail that goes with the error, or empty.
QString detailOf(const QSslError &error)
{
    const QSslCertificate certificate = error.certificate();
    // An error with no certificate gets no detail.
    if (certificate.isNull())
        return {};
    switch (kindOf(error.error())) {
    case Kind::OtherHost:
        return namesOf(certificate);
    case Kind::Authority:
        return issuerOf(certificate);
    case Kind::Expired:
        return day(certificate.expiryDate());
    case Kind::NotYetValid:
        return day(certificate.effectiveDate());
    case Kind::Other:
        break;
    }
    return {};
}

} // namespace

QString ForUser(const QString &host, const QList<QSslError> &errors)
{
    QStringList lines;
    QList<Kind> named;
    for (const QSslError &error : errors) {
        const Kind kind = kindOf(error.error());
        // A chain can fail twice for one reason (the server's and its issuer's certificate).
        if (kind != Kind::Other && named.contains(kind))
            continue;
        // Other is recorded too but never skipped, since its errors differ by their own text.
        // Lines that come out identical are still dropped below.
        named << kind;
        QString line;
        switch (kind) {
        case Kind::OtherHost:
            line = FormatText(GetLanguageText(kOtherHostText), {host, detailOf(error)});
            break;
        case Kind::Authority:
            line = FormatText(GetLanguageText(kUntrustedAuthorityText), {host, detailOf(error)});
            break;
        case Kind::Expired:
            line = FormatText(GetLanguageText(kExpiredText), {host, detailOf(error)});
            break;
        case Kind::NotYetValid:
            line = FormatText(GetLanguageText(kNotYetValidText), {host, detailOf(error)});
            break;
        case Kind::Other:
            line = FormatText(GetLanguageText(kRefusedText), {host, error.errorString()});
            break;
        }
        if (!lines.contains(line))
            lines << line;
    }
    // Advice follows all error lines, at most once per group, in the order authority, host,
    // renewal. An expired error and a not-yet-valid error share one renewal line.
    if (named.contains(Kind::Authority))
        lines << GetLanguageText(kTrustAuthorityAdvice);
    if (named.contains(Kind::OtherHost))
        lines << GetLanguageText(kOtherHostAdvice);
    if (named.contains(Kind::Expired) || named.contains(Kind::NotYetValid))
        lines << GetLanguageText(kRenewAdvice);
    return lines.join(QLatin1Char('\n'));
}

QString ForLog(const QList<QSslError> &errors)
{
    QStringList parts;
    for (const QSslError &error : errors) {
        const QString detail = detailOf(error);
        // Each error becomes Qt's description, with its detail in parentheses when there is one;
        // the parts are joined by semicolons after a fixed prefix.
        parts << (detail.isEmpty() ? error.errorString() : error.errorString() + QStringLiteral(" (") + detail + u')');
    }
    return QStringLiteral("certificate refused: ") + parts.join(QStringLiteral("; "));
}

} // namespace CertificateProblems
