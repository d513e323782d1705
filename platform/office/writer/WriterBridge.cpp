#include "platform/office/writer/WriterBridge.h"

#include "platform/office/ConnectionPoint.h"

#include <QJsonDocument>
#include <QJsonObject>

bool TWriterBridge::Connect(const QString &socketPath, QString *error)
{
    m_broken = !m_client.Connect(socketPath, kConnectTimeoutMs, error);
    return !m_broken;
}

QJsonValue TWriterBridge::Call(const QString &name, const QJsonArray &args, int timeoutMs)
{
    if (!IsConnected())
        throw THostError("Writer is no longer connected");
    const QByteArray request =
        QJsonDocument(QJsonObject{{QStringLiteral("call"), name}, {QStringLiteral("args"), args}})
            .toJson(QJsonDocument::Compact);
    QString error;
    QByteArray reply;
    if (!m_client.SendFrame(request, kCallTimeoutMs, &error) || !m_client.ReadFrame(reply, timeoutMs, &error)) {
        // A late answer would be taken for the next call's: the connection is given up.
        m_broken = true;
        m_client.Disconnect();
        throw THostError(QStringLiteral("Writer did not answer: %1").arg(error).toStdString());
    }
    const QJsonObject answer = QJsonDocument::fromJson(reply).object();
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        const QString text = answer.value(QStringLiteral("error")).toString();
        throw THostError((text.isEmpty() ? QStringLiteral("Writer refused %1").arg(name) : text).toStdString());
    }
    return answer.value(QStringLiteral("value"));
}
