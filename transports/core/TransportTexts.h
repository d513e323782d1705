#pragma once

#include <QString>

// Numbers of the language texts that every transport reports in its errors.
namespace TransportTexts {

inline constexpr int kLoginFailed = 198;  // names Gmail; the SMTP transport puts "SMTP" in its place
inline constexpr int kExceptionIn = 200;  // "in", between an exception's message and the operation
inline constexpr int kSendFailed = 221;   // names Gmail as kLoginFailed does
inline constexpr int kNotSupported = 308; // the operation does not exist for this provider
inline constexpr int kMicrosoftLoginFailed = 492;
inline constexpr int kEndHeldBack = 90800;   // the fax's record could not be written: the mail did not end
inline constexpr int kEndUnanswered = 90801; // no answer to the end of the mail: it may have arrived

// A failure's text with the peer's reason as a line of detail below it, so the user sees why
// (the reason never holds a secret: authentication challenges are not shown).
inline QString WithReason(const QString &text, const QString &reason)
{
    const QString line = reason.trimmed();
    return line.isEmpty() ? text : text + QLatin1Char('\n') + line;
}

} // namespace TransportTexts
