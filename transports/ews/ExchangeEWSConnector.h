#pragma once

#include "transports/core/AbstractConnector.h"

#include <QMutex>

#include <atomic>
#include <memory>

class TEWSCommunicator;

// Connector of the Exchange transport: checks the settings, makes the communicator at the first
// connect and keeps it, and checks the connection (refreshing the token when due) on every use.
// Its lock guards only the communicator slot and is never held while a request runs: the GUI
// thread serves events during a request and may come here again. Callers hold the communicator
// they got (shared), so it outlives this connector while their request runs.
class TExchangeEWSConnector : public TAbstractConnector
{
public:
    TExchangeEWSConnector();
    ~TExchangeEWSConnector() override;

    // The variant holds the communicator's address as an integer; Communicator() gives it typed.
    bool GetSession(QVariant &session, TErrorObject &error) override;
    bool Connect(TErrorObject &error) override;
    void Disconnect() override { m_connected = false; }
    // The communicator holds the credentials it was made with: the next Connect makes a new one.
    void ForgetSignIn() override;
    bool IsConnectionOpen() override { return m_connected; }
    bool CheckSettings(TErrorObject &error);
    std::shared_ptr<TEWSCommunicator> Communicator() const;
    // Connects and hands out the communicator; null when the connection failed.
    std::shared_ptr<TEWSCommunicator> Session(TErrorObject &error);
    // Ends the running requests and refuses new ones: the owner goes away.
    void Cancel();

private:
    // Connect, handing out the communicator it checked.
    bool connect(TErrorObject &error, std::shared_ptr<TEWSCommunicator> &communicator);

    // Set by the GUI thread and the address-book loader alike.
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_cancelled{false};
    mutable QMutex m_mutex;
    std::shared_ptr<TEWSCommunicator> fCommunicator;
};
