#pragma once

#include "client/core/ClientCommandTarget.h"

#include <QByteArray>
#include <functional>
#include <optional>

// Carries out one registered-message request frame ({"message", "wParam", "lParam", "data"}) and
// hands the reply frame ({"result": n}) to `reply` once the handling has ended (the mass-fax job's
// end for WM_QUORVANE_SEND_FAX_EX, a job of the queue); the context-menu attachment replies first,
// so that its sender does not wait for the conversion. A frame that is not such a JSON object gets
// no reply.
class TWindowMessageDispatcher
{
public:
    using ReplyFunction = std::function<void(const std::optional<QByteArray> &replyFrame)>;

    explicit TWindowMessageDispatcher(IClientCommandTarget &target) : m_target(target) {}

    void Handle(const QByteArray &request, const ReplyFunction &reply);

    // What a request frame asks: the message's name and its data. False when the frame is not a
    // JSON object with a message name.
    struct TRequest
    {
        QString message;
        QString data;
    };
    static bool ParseRequest(const QByteArray &frame, TRequest &request);
    static QByteArray BuildRequest(const QString &message, qint64 wParam = 0, qint64 lParam = 0,
                                   const QString &data = QString());
    static QByteArray BuildReply(qint64 result);
    // Reads a reply frame; false when it is not one.
    static bool ParseReply(const QByteArray &frame, qint64 &result);

private:
    IClientCommandTarget &m_target;
};
