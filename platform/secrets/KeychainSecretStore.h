#pragma once

#include "platform/secrets/SecretStore.h"

#include <QMutex>

#include <atomic>

class QThread;
class QObject;

// Secrets in the Secret Service (service "Quorvane Client") through QtKeychain. The jobs run on a
// thread of their own, so a caller on the GUI thread never spins a nested event loop, and every
// job has a short time-out. Without a D-Bus session (as on build machines), or once the service
// has failed to answer, the store reports itself unavailable without trying again. Setting
// QUORVANE_SECRET_STORE=off in the environment turns it off (test sandboxes).
class TKeychainSecretStore : public ISecretStore
{
public:
    static constexpr const char *ServiceName = "Quorvane Client";

    TKeychainSecretStore();
    ~TKeychainSecretStore() override;

    bool IsAvailable() override;
    TReadResult Read(const QString &key) override;
    bool Write(const QString &key, const QString &value) override;
    bool Remove(const QString &key) override;

private:
    enum class TJob { Read, Write, Remove };
    TReadResult run(TJob job, const QString &key, const QString &value);
    bool ensureThread();

    QMutex m_mutex;
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
    std::atomic<bool> m_failed{false};
};
