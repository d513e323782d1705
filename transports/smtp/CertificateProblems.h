#pragma once

#include <QList>
#include <QSslError>
#include <QString>

// What was wrong with a server's certificate that the TLS handshake refused, in words: for the
// user from the language texts (one line per kind of problem, each naming the server), and for the
// log in English with the certificate's details.
namespace CertificateProblems {

inline constexpr int kOtherHostText = 90770;
inline constexpr int kUntrustedAuthorityText = 90771;
inline constexpr int kExpiredText = 90772;
inline constexpr int kNotYetValidText = 90773;
inline constexpr int kRefusedText = 90774;
// What helps, one line after the problems for each remedy they call for.
inline constexpr int kTrustAuthorityAdvice = 90793;
inline constexpr int kOtherHostAdvice = 90794;
inline constexpr int kRenewAdvice = 90795;

// Empty when there are no errors.
QString ForUser(const QString &host, const QList<QSslError> &errors);
QString ForLog(const QList<QSslError> &errors);

} // namespace CertificateProblems
