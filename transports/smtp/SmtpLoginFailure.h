#pragma once

#include <QString>

// Which way a sign-in at the mail server failed, and what a person reads about it: what happened,
// at which server, the server's own words, and what to do next. Only where the account or proxy
// settings are the likely cause does it send the person there.
class TSmtpLoginFailure
{
public:
    enum Kind {
        NoServer,           // no server or port set: the account settings are the cause
        RefusedInClear,     // the client would not send the password unencrypted
        CertificateRefused, // the client refused the server's certificate
        NotReachable,       // no answer at all: the server is down or the network is
        SignInRefused,      // the server refused the user name or password
        ConnectionRefused,  // the server answered, but refused to go on
    };

    static constexpr int kNoServer = 91120;      // and where to enter one
    static constexpr int kNotReachable = 90910;  // holds the server
    static constexpr int kCheckNetwork = 90911;  // the next step when not reachable
    static constexpr int kCheckProxy = 90912;    // the same through a proxy
    static constexpr int kSignInRefused = 90913; // holds the server
    static constexpr int kCheckPassword = 90914; // the next step after a refused sign-in
    static constexpr int kRefused = 90915;       // holds the server
    static constexpr int kTryAgainLater = 90916; // the next step after another refusal

    // anyReply: the server said something; resultCode: its last reply's code.
    static Kind KindOf(bool serverNamed, bool refusedInClear, bool certificateProblems, bool anyReply,
                       bool tlsHandshakeFailed, int resultCode);
    // The lead line, the server's words below it, and the next step; NoServer, RefusedInClear and
    // CertificateRefused keep the texts their own callers give them.
    static QString Text(Kind kind, const QString &server, const QString &reason, bool throughProxy);
};
