#include "transports/core/BoundedHttp.h"

#include "commons_clients/system/EventServingWait.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

namespace BoundedHttp {

namespace {

// A request body that Qt can read only once. Qt sends a request again by itself when its
// connection closes before the answer, and answers a sign-in challenge by sending it again; this
// body makes both a failure of the request, which the caller judges.
class TOnceBody : public QIODevice
{
public:
    explicit TOnceBody(const QByteArray &bytes) : m_bytes(bytes) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, m_bytes.size() - m_read);
        std::memcpy(data, m_bytes.constData() + m_read, static_cast<size_t>(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_bytes;
    qint64 m_read = 0;
};

// Qt's own buffer stays small: the peer waits while the body is taken in parts.
constexpr qint64 kReadBufferBytes = 1 << 20;
// The first room of a body whose length is not announced.
constexpr qint64 kFirstBodyBytes = 64 * 1024;

// The body grows in one buffer, doubling up to the cap at most: a reply costs about its size, and
// an endless one about the cap, never a second copy.
class TBodyBuffer
{
public:
    explicit TBodyBuffer(qint64 maxBytes) : m_max(maxBytes) {}

    // Room for a body of the announced length.
    void Expect(qint64 bytes) { grow(std::min(bytes, m_max)); }

    // Takes what `reply` has; false when that would pass the cap (nothing is taken then).
    bool TakeFrom(QNetworkReply &reply, qint64 &received)
    {
        const qint64 available = reply.bytesAvailable();
        if (available <= 0)
            return true;
        received += available;
        if (received > m_max)
            return false;
        const qint64 used = m_body.size();
        if (used + available > m_body.capacity())
            grow(std::min(m_max, std::max(used + available, 2 * std::max<qint64>(m_body.capacity(), kFirstBodyBytes))));
        m_body.resize(used + available);
        const qint64 got = reply.read(m_body.data() + used, available);
        m_body.resize(used + std::max<qint64>(0, got));
        return true;
    }

    qint64 Size() const { return m_body.size(); }
    QByteArray Take() { return std::move(m_body); }

private:
    void grow(qint64 bytes)
    {
        if (bytes > m_body.capacity())
            m_body.reserve(bytes);
    }

    qint64 m_max;
    QByteArray m_body;
};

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
                const TLimits &limits, const std::function<void(qint64)> &onBytes, TResend resend)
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

    std::unique_ptr<TOnceBody> once;
    if (body && resend == TResend::Never) {
        once = std::make_unique<TOnceBody>(*body);
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    }
    std::unique_ptr<QNetworkReply> reply(verb == "HEAD" ? manager.head(request)
                                         : once         ? manager.sendCustomRequest(request, verb, once.get())
                                         : body         ? manager.sendCustomRequest(request, verb, *body)
                                                        : manager.sendCustomRequest(request, verb));
    reply->setReadBufferSize(kReadBufferBytes);

    TAnswer answer;
    TBodyBuffer replyBody(limits.MaxReplyBytes);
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
        } else if (known) {
            replyBody.Expect(announced);
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (answer.Failure != TFailure::None)
            return;
        const qint64 before = replyBody.Size();
        if (!replyBody.TakeFrom(*reply, received)) {
            cutShort(TFailure::TooLarge);
            return;
        }
        if (onBytes && replyBody.Size() > before)
            onBytes(replyBody.Size() - before);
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

    if (answer.Failure == TFailure::None && !replyBody.TakeFrom(*reply, received))
        answer.Failure = TFailure::TooLarge;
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
        answer.Body = replyBody.Take();
    return answer;
}

} // namespace BoundedHttp
