/*
 * Handles registered-message requests carried as compact JSON frames. Handle parses the frame,
 * matches the message name without regard to case and calls the matching target action. Most
 * messages are answered at once with a result. The mass-fax message is answered when its queue job
 * ends, and the attachment message is answered before its job is queued. The static Build and
 * Parse functions cover both sides of the frame format.
 */
#include "client/ipc/WindowMessageDispatcher.h"

#include "client/ipc/WindowMessages.h"
#include "commons_clients/system/JobQueue.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

void TWindowMessageDispatcher::Handle(const QByteArray &request, const ReplyFunction &reply)
{
    TRequest parsed;
    if (!ParseRequest(request, parsed))
        return reply(std::nullopt);
    const QString &message = parsed.message;
    // A name that matches none of the branches still gets a reply, with the result 0.
    auto is = [&message](const QString &name) { return message.compare(name, Qt::CaseInsensitive) == 0; };

    qint64 result = 0;
    try {
        if (is(kWmTaskbarCreated)) {
            m_target.PlaceTrayIcon();
        } else if (is(kWmQuorvaneTerminate)) {
            m_target.ExitCommand();
        } else if (is(kWmQuorvaneContextAddAtach)) {
            // The reply is given before the target builds the job, so the sender is released
            // whatever the job then does.
            reply(BuildReply(0));
            TJobQueue::Instance().Enqueue(QStringLiteral("context-menu attachment"),
                                          m_target.AddAttachmentFromContextMenu(parsed.data));
            return;
        } else if (is(kWmQuorvaneCheckStatus)) {
            result = m_target.IsTransportReady() ? kCheckStatusReady : 0;
        } else if (is(kWmQuorvaneLoadTemplatesAndExtensions)) {
            m_target.LoadTemplatesAndExtensions();
        } else if (is(kWmQuorvaneSendFaxEx)) {
            // A job of the queue: its sender waits for its own job alone. A job that fails with an
            // exception still gets its reply, with the result 0.
            TJobQueue::Instance().Enqueue(QStringLiteral("mass-fax job"),
                                          JobThen(m_target.SendFaxEx(parsed.data), [reply](std::optional<int> sent) {
                                              // A job that ends without a value is answered with
                                              // 0.
                                              reply(BuildReply(sent.value_or(0)));
                                          }));
            return;
        } else if (is(kWmQuorvaneNewFax)) {
            m_target.NewFax();
        }
    } catch (const std::exception &) {
        // The sender still gets its reply; the message's result then stays 0.
        result = 0;
    }
    // Every branch that has not returned ends here. The status check sends kCheckStatusReady or 0;
    // every other message sends 0.
    reply(BuildReply(result));
}

bool TWindowMessageDispatcher::ParseRequest(const QByteArray &frame, TRequest &request)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(frame, &parseError);
    // Anything other than a JSON object, such as an array or unparsable text, is refused. wParam
    // and lParam are never read.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    if (!object.value(QStringLiteral("message")).isString())
        return false;
    request.message = object.value(QStringLiteral("message")).toString();
    // A missing or non-string data value becomes an empty string.
    request.data = object.value(QStringLiteral("data")).toString();
    return true;
}

QByteArray TWindowMessageDispatcher::BuildRequest(const QString &message, qint64 wParam, qint64 lParam,
                                                  const QString &data)
{
    QJsonObject object{
        {QStringLiteral("message"), message}, {QStringLiteral("wParam"), wParam}, {QStringLiteral("lParam"), lParam}};
    // Empty data is left out, which ParseRequest cannot tell apart from an empty string, since
    // both are read back as empty.
    if (!data.isEmpty())
        object.insert(QStringLiteral("data"), data);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray TWindowMessageDispatcher::BuildReply(qint64 result)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("result"), result}}).toJson(QJsonDocument::Compact);
}

bool TWindowMessageDispatcher::ParseReply(const QByteArray &frame, qint64 &result)
{
    const QJsonDocument document = QJsonDocument::fromJson(frame);
    if (!document.isObject() || !document.object().value(QStringLiteral("result")).isDouble())
        return false;
    // isDouble accepts any JSON number. toInteger then gives an integral value as it is, and 0 for
    // a number with a fractional part.
    result = document.object().value(QStringLiteral("result")).toInteger();
    return true;
}
