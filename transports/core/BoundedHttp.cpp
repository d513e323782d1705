#include "transports/core/BoundedHttp.h"

#include "commons_clients/system/EventServingWait.h"

#include <QByteArrayList>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace BoundedHttp {

namespace {

// Qt's own buffer stays small: the peer waits while the body is taken in parts.
constexpr qint64 kReadBufferBytes = 1 << 20;

bool IsRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

QString TAnswer::FailureText(const QUrl &url) const
{
    const QString address = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    switch (Failure) {
    case TFailure::None:
        return QString();
    case TFailure::Redirect:
        return QStringLiteral("The server at %1 redirected the request to %2; it was not sent there")
            .arg(address, RedirectTarget.isEmpty() ? QStringLiteral("(no address)")
                                                   : RedirectTarget.toDisplayString(QUrl::RemoveUserInfo));
    case TFailure::TooLarge:
        return QStringLiteral("The reply of %1 exceeds the limit of %2 bytes").arg(address).arg(MaxReplyBytes);
    case TFailure::Deadline:
        return QStringLiteral("The exchange with %1 did not end in time").arg(address);
    case TFailure::Network:
        break;
    }
    return QStringLiteral("%1 (%2)").arg(ErrorText, address);
}

TAnswer Perform(QNetworkAccessManager &manager, QNetworkRequest request, const QByteArray &verb, const QByteArray *body,
                const TLimits &limits, const std::function<void(qint64)> &onBytes)
{
    if (EventServingWait::Cancelled()) {
        // The program is quitting: no exchange starts any more.
        TAnswer cancelled;
        cancelled.Failure = TFailure::Network;
        cancelled.Error = QNetworkReply::OperationCanceledError;
        cancelled.ErrorText = QStringLiteral("The program is quitting");
        cancelled.MaxReplyBytes = limits.MaxReplyBytes;
        return cancelled;
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(limits.InactivityMs);

    std::unique_ptr<QNetworkReply> reply(verb == "HEAD" ? manager.head(request)
                                         : body         ? manager.sendCustomRequest(request, verb, *body)
                                                        : manager.sendCustomRequest(request, verb));
    reply->setReadBufferSize(kReadBufferBytes);

    TAnswer answer;
    QByteArrayList parts;
    qint64 received = 0;
    QEventLoop loop;
    const auto cutShort = [&](TFailure failure) {
        if (answer.Failure != TFailure::None)
            return;
        answer.Failure = failure;
        reply->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (IsRedirectStatus(status) && !target.isEmpty()) {
            answer.RedirectTarget = request.url().resolved(target);
            cutShort(TFailure::Redirect);
            return;
        }
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > limits.MaxReplyBytes) {
            received = announced;
            cutShort(TFailure::TooLarge);
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (answer.Failure != TFailure::None)
            return;
        const QByteArray part = reply->readAll();
        received += part.size();
        if (received > limits.MaxReplyBytes) {
            cutShort(TFailure::TooLarge);
            return;
        }
        // A part may share a larger block of Qt's buffer: an exact copy lets that block go.
        parts << QByteArray(part.constData(), part.size());
        if (onBytes && !part.isEmpty())
            onBytes(part.size());
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { cutShort(TFailure::Deadline); });
    deadline.start(limits.DeadlineMs);
    if (!reply->isFinished()) {
        // The loop runs on the GUI thread among the program's other waits: a quit ends the exchange.
        const EventServingWait::TNestedWait nested([&] {
            cutShort(TFailure::Network);
            loop.quit();
        });
        loop.exec();
    }
    deadline.stop();
    // The loop also returns when the program quits before the reply has ended.
    if (!reply->isFinished())
        cutShort(TFailure::Network);

    if (answer.Failure == TFailure::None && reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        received += rest.size();
        if (received > limits.MaxReplyBytes)
            answer.Failure = TFailure::TooLarge;
        else
            parts << rest;
    }
    answer.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.Reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    answer.Headers = reply->rawHeaderPairs();
    answer.Error = reply->error();
    answer.ErrorText = reply->errorString();
    answer.ReceivedBytes = received;
    answer.MaxReplyBytes = limits.MaxReplyBytes;
    // Errors of the connection or proxy (a time-out too) cut the body short; HTTP error statuses
    // are answers that the caller judges.
    const int code = static_cast<int>(answer.Error);
    const bool transportError = code != 0 && code < 200;
    if (answer.Failure == TFailure::None && (transportError || (answer.Status == 0 && code != 0)))
        answer.Failure = TFailure::Network;
    if (answer.Failure == TFailure::None)
        answer.Body = parts.join();
    return answer;
}

} // namespace BoundedHttp
