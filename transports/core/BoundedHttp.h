#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkRequest;

// One HTTP exchange with every bound a peer could stretch: no redirect is followed (a token or
// body must not reach a host it was not meant for), the reply has a size cap, the transfer an
// inactivity time-out and the whole exchange an overall deadline. Runs its own event loop on
// the calling thread.
namespace BoundedHttp {

struct TLimits
{
    qint64 MaxReplyBytes;
    int InactivityMs;
    int DeadlineMs;
};

enum class TFailure { None, Network, Redirect, TooLarge, Deadline };

struct TAnswer
{
    TFailure Failure = TFailure::None;
    int Status = 0; // 0 when no HTTP answer came
    QString Reason;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
    QString ErrorText;
    QUrl RedirectTarget;
    qint64 ReceivedBytes = 0; // of the body, or the announced length of one refused at once
    qint64 MaxReplyBytes = 0;

    // A status line arrived and the exchange was not cut short.
    bool Answered() const { return Status > 0 && Failure == TFailure::None; }
    // Why the exchange was cut short, naming the address; empty for a whole answer.
    QString FailureText(const QUrl &url) const;
};

// Whether Qt may send the request again by itself: after a connection that closed before the
// answer, or to answer a sign-in challenge. Never: such a request fails instead (a request that
// must not be carried out twice, such as one that sends a mail).
enum class TResend { AsQtDoes, Never };

// Sends verb with the optional body. The request's redirect policy and transfer time-out are
// set here from the limits. onBytes gets the count of each part of the body as it arrives.
TAnswer Perform(QNetworkAccessManager &manager, QNetworkRequest request, const QByteArray &verb, const QByteArray *body,
                const TLimits &limits, const std::function<void(qint64)> &onBytes = {},
                TResend resend = TResend::AsQtDoes);

} // namespace BoundedHttp
