#pragma once

#include "platform/office/ConnectionPoint.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <atomic>
#include <mutex>

// The connection to the bridge module inside Writer, which makes the calls on Writer's objects
// for one document. Each call is one frame {"call", "args"} answered by {"ok", "value"} or
// {"ok": false, "error", "reason"}. A failing call, a broken connection or a bridge that does not
// answer in time throws THostError with the reason (time-out, closed or broken connection, a
// closed document, a refused merge); after a broken connection every call throws.
// Calls may come from any one thread at a time (the mass-fax window makes them off its own
// thread); AbortCall may come from another thread meanwhile.
class TWriterBridge
{
public:
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kCallTimeoutMs = 30000;
    // Printing with wait and merging one record take Writer longer.
    static constexpr int kLongCallTimeoutMs = 300000;

    TWriterBridge() = default;
    ~TWriterBridge();
    TWriterBridge(const TWriterBridge &) = delete;
    TWriterBridge &operator=(const TWriterBridge &) = delete;

    // False with the reason when the bridge does not take the connection.
    bool Connect(const QString &socketPath, QString *error = nullptr);
    bool IsConnected() const { return m_socket >= 0 && !m_broken; }

    QJsonValue Call(const QString &name, const QJsonArray &args = {}, int timeoutMs = kCallTimeoutMs);
    // Breaks off the call under way, if any: it throws at once and the connection is given up,
    // so the bridge drops what Writer still produces for it.
    void AbortCall();
    // The deadline of the long calls; tests shorten it.
    void SetLongCallTimeoutMs(int timeoutMs) { m_longCallTimeoutMs = timeoutMs; }
    int LongCallTimeoutMs() const { return m_longCallTimeoutMs; }

private:
    // Why the connection failed, in the terms of THostError, and Writer's side of it in words.
    struct TFailure
    {
        THostError::TReason reason = THostError::Broken;
        QString text;
        static TFailure TimeOut();
        static TFailure Closed();
        // From errno.
        static TFailure Broken();
    };

    void giveUp();
    bool sendAll(const QByteArray &bytes, qint64 deadline, TFailure &failure);
    bool readExactly(char *data, qsizetype size, qint64 deadline, TFailure &failure);

    std::atomic<int> m_socket{-1};
    std::atomic<bool> m_broken{false};
    std::atomic<bool> m_inCall{false};
    std::mutex m_abortMutex;
    int m_longCallTimeoutMs = kLongCallTimeoutMs;
};
