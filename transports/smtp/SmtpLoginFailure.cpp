/*
 * Sorts a failed sign-in into one Kind by a fixed order of checks, and builds the text a person
 * reads for a Kind. The two static functions share no state, so a caller passes KindOf's answer to
 * Text.
 */
#include "transports/smtp/SmtpLoginFailure.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "transports/core/TransportTexts.h"

namespace {

// Codes a server gives when it will not take the user name, password or token.
bool isSignInRefusal(int code) { return code == 530 || code == 534 || code == 535 || code == 454; }

} // namespace

// The order decides overlaps: a certificate problem wins over a missing reply, and a code such as
// 535 after a failed TLS handshake gives ConnectionRefused rather than SignInRefused.
TSmtpLoginFailure::Kind TSmtpLoginFailure::KindOf(bool serverNamed, bool refusedInClear, bool certificateProblems,
                                                  bool anyReply, bool tlsHandshakeFailed, int resultCode)
{
    if (!serverNamed)
        return NoServer;
    if (refusedInClear)
        return RefusedInClear;
    if (certificateProblems)
        return CertificateRefused;
    // A failed handshake counts as reaching the server even without a reply line.
    if (!anyReply && !tlsHandshakeFailed)
        return NotReachable;
    if (!tlsHandshakeFailed && isSignInRefusal(resultCode))
        return SignInRefused;
    return ConnectionRefused;
}

QString TSmtpLoginFailure::Text(Kind kind, const QString &server, const QString &reason, bool throughProxy)
{
    // Every kind other than NotReachable and SignInRefused, NoServer included, gets the general
    // refusal with "try again later".
    int lead = kRefused;
    int next = kTryAgainLater;
    if (kind == NotReachable) {
        lead = kNotReachable;
        next = throughProxy ? kCheckProxy : kCheckNetwork;
    } else if (kind == SignInRefused) {
        lead = kSignInRefused;
        next = kCheckPassword;
    }
    // The server name fills the lead text, the reason goes below it, then a blank line and the
    // next step.
    return TransportTexts::WithReason(FormatText(GetLanguageText(lead), {server}), reason) + QStringLiteral("\n\n") +
           GetLanguageText(next);
}
