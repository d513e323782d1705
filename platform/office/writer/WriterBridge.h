#pragma once

#include "platform/ipc/LocalFrameClient.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

// The connection to the bridge module inside Writer, which makes the calls on Writer's objects
// for one document. Each call is one frame {"call", "args"} answered by {"ok", "value"} or
// {"ok": false, "error"}. A failing call, a broken connection or a bridge that does not answer
// in time throws THostError; after a broken connection every call throws.
class TWriterBridge
{
public:
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kCallTimeoutMs = 30000;
    // Printing with wait and merging one record take Writer longer.
    static constexpr int kLongCallTimeoutMs = 300000;

    // False with the reason when the bridge does not take the connection.
    bool Connect(const QString &socketPath, QString *error = nullptr);
    bool IsConnected() const { return m_client.IsConnected() && !m_broken; }

    QJsonValue Call(const QString &name, const QJsonArray &args = {}, int timeoutMs = kCallTimeoutMs);

private:
    TLocalFrameClient m_client;
    bool m_broken = false;
};
