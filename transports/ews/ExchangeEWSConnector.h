#pragma once

#include "transports/core/AbstractConnector.h"

#include <QMutex>

#include <atomic>
#include <memory>

class TEWSCommunicator;

// Connector of the Exchange transport: checks the settings, makes the communicator at the first
// connect and keeps it, and checks the connection (refreshing the token when due) on every use.
class TExchangeEWSConnector : public TAbstractConnector
{
public:
    TExchangeEWSConnector();
    ~TExchangeEWSConnector() override;

    // The variant holds the communicator's address as an integer; Communicator() gives it typed.
    bool GetSession(QVariant &session, TErrorObject &error) override;
    bool Connect(TErrorObject &error) override;
    void Disconnect() override { m_connected = false; }
    bool IsConnectionOpen() override { return m_connected; }
    bool CheckSettings(TErrorObject &error);
    TEWSCommunicator *Communicator() const;

private:
    // Set by the GUI thread and the address-book loader alike.
    std::atomic<bool> m_connected{false};
    mutable QMutex m_mutex;
    std::unique_ptr<TEWSCommunicator> fCommunicator;
};
