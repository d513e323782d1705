/*
 * Runs the keychain secret store against a real Secret Service, without a desktop.
 * `SecretServiceSession` starts a private `dbus-daemon`, points the process at it and starts an
 * unlocked `gnome-keyring-daemon` on that bus. It then polls until the secrets name is owned.
 * `StoreScope` installs a `TKeychainSecretStore` as the global store for the test's lifetime. The
 * test first drives the store directly, then the settings getters and setters. It checks that the
 * user registry file holds neither the plain nor the scrambled password.
 */
#include "commons_clients/settings/PasswordScrambler.h"
#include "commons_clients/settings/Settings.h"
#include "platform/secrets/KeychainSecretStore.h"
#include "platform/secrets/SecretStore.h"
#include "tests/common/TestSupport.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A private session bus with a keyring daemon on it, unlocked with a password of the test, in the
// sandbox's folders: a real Secret Service that needs no desktop and works as root.
class SecretServiceSession
{
public:
    // Keeps a reference, so the sandbox must outlive the session; the destructor below runs before
    // the sandbox's own.
    explicit SecretServiceSession(qvtest::Sandbox &sandbox) : m_sandbox(sandbox) {}
    ~SecretServiceSession()
    {
        // The keyring daemon is stopped before the bus it is connected to; a process that ignores
        // the terminate signal is killed after 5 seconds.
        for (QProcess *p : {&m_keyring, &m_bus}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // Empty when the session runs, else why it does not.
    QString start()
    {
        const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (busDaemon.isEmpty() || keyringDaemon.isEmpty())
            return QStringLiteral("dbus-daemon or gnome-keyring-daemon is not installed (scripts/install-deps)");
        // `--nofork` keeps the daemon a child that this object can stop. `--print-address=1`
        // writes its address to standard output, read below.
        m_bus.start(busDaemon,
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                     QStringLiteral("--address=unix:path=") + m_sandbox.path(QStringLiteral("bus"))});
        if (!m_bus.waitForStarted(5000))
            return QStringLiteral("dbus-daemon does not start");
        QByteArray address;
        const QDeadlineTimer busDeadline(10000);
        // Reads until a full line has arrived, the 10-second deadline passes, or no output comes
        // within 500 ms.
        while (!address.contains('\n') && !busDeadline.hasExpired() && m_bus.waitForReadyRead(500))
            address += m_bus.readAllStandardOutput();
        address = address.trimmed();
        if (address.isEmpty())
            return QStringLiteral("dbus-daemon gives no address: ") +
                   QString::fromLocal8Bit(m_bus.readAllStandardError());
        // Set before the keyring starts and before any store exists, so the daemon, the probes and
        // the store all use this private bus.
        m_sandbox.setEnv("DBUS_SESSION_BUS_ADDRESS", QString::fromLocal8Bit(address));

        // The environment is taken only now, so it already carries the bus address set above.
        m_keyring.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        // With `--unlock` the daemon reads the keyring password from its standard input, written
        // next.
        m_keyring.start(keyringDaemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                        QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(5000))
            return QStringLiteral("gnome-keyring-daemon does not start");
        m_keyring.write("keyring password of the test");
        m_keyring.waitForBytesWritten(5000); // no event loop runs here to send it
        m_keyring.closeWriteChannel();

        // Polls for up to 20 seconds, asking the bus whether `org.freedesktop.secrets` has an
        // owner; the reply contains "boolean true" once the keyring has registered.
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            QProcess probe;
            probe.start(QStringLiteral("dbus-send"),
                        {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                         QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                         QStringLiteral("string:org.freedesktop.secrets")});
            probe.waitForFinished(5000);
            m_lastProbe = probe.readAllStandardOutput() + probe.readAllStandardError();
            if (m_lastProbe.contains("boolean true"))
                return {};
            // A daemon that has exited cannot register the name, so waiting ends at once with its
            // error output.
            if (m_keyring.state() == QProcess::NotRunning)
                return QStringLiteral("gnome-keyring-daemon ended: ") +
                       QString::fromLocal8Bit(m_keyring.readAllStandardError());
            QThread::msleep(100);
        }
        return QStringLiteral("no Secret Service appeared on the bus: ") +
               QString::fromLocal8Bit(m_keyring.readAllStandardError() + m_keyring.readAllStandardOutput() +
                                      m_lastProbe);
    }

private:
    qvtest::Sandbox &m_sandbox;
    QProcess m_bus;
    QProcess m_keyring;
    // The last probe's output is kept for the timeout message.
    QByteArray m_lastProbe;
};

// Puts a store of its own in place for the test and the default back afterwards.
struct StoreScope
{
    // Built after the session has set the bus address, so the store finds the private bus.
    StoreScope() : store(std::make_shared<TKeychainSecretStore>()) { SetSecretStore(store); }
    ~StoreScope() { SetSecretStore(nullptr); }
    std::shared_ptr<TKeychainSecretStore> store;
};

} // namespace

TEST(SecretService, StoresReadsAndDeletesAndKeepsPasswordsOutOfTheSettingsFile)
{
    qvtest::Sandbox sandbox;
    // Clearing this variable undoes the sandbox's switch-off, so the keychain store is used.
    sandbox.setEnv("QUORVANE_SECRET_STORE", QString());
    SecretServiceSession session(sandbox);
    const QString failure = session.start();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    StoreScope scope;

    // The store itself.
    ASSERT_TRUE(scope.store->IsAvailable());
    // A name never written reads as `NotFound`, not as an empty `Found`.
    EXPECT_EQ(scope.store->Read("ProbeSecret").status, ISecretStore::TStatus::NotFound);
    ASSERT_TRUE(scope.store->Write("ProbeSecret", "first"));
    // A second write to the same name overwrites the first; the read below must return "second".
    ASSERT_TRUE(scope.store->Write("ProbeSecret", "second"));
    const ISecretStore::TReadResult read = scope.store->Read("ProbeSecret");
    EXPECT_EQ(read.status, ISecretStore::TStatus::Found);
    EXPECT_EQ(read.value, "second");
    ASSERT_TRUE(scope.store->Remove("ProbeSecret"));
    EXPECT_EQ(scope.store->Read("ProbeSecret").status, ISecretStore::TStatus::NotFound);

    // Through the settings: the password lives in the service, the user's file keeps no form of it.
    const QString password = QStringLiteral("Pa55-w\u00f6rd;=x");
    const struct
    {
        const char *name;
        std::function<void(const QString &)> set;
        std::function<QString()> get;
    } secrets[] = {
        {"SMTPPassword", [](const QString &v) { SetSMTPPassword(v); }, [] { return GetSMTPPassword(); }},
        {"ProxyLogin", [](const QString &v) { SetProxyLogin(v); }, [] { return GetProxyLogin(); }},
        {"GMailRefreshToken", [](const QString &v) { SetGMailRefreshToken(v); }, [] { return GetGMailRefreshToken(); }},
    };
    for (const auto &s : secrets) {
        SCOPED_TRACE(s.name);
        s.set(password);
        EXPECT_EQ(s.get(), password);
        // Read straight from the store, which shows the value lives in the service and not only in
        // the settings.
        EXPECT_EQ(scope.store->Read(s.name).value, password); // asked from the service again
        const QByteArray file = qvtest::readFile(sandbox.userRegistryFile());
        EXPECT_FALSE(file.contains(password.toUtf8())) << file.toStdString();
        EXPECT_FALSE(file.contains(ScramblePassword(password, false).toUtf8())) << file.toStdString();

        // Setting an empty value deletes the entry from the service instead of storing an empty
        // secret.
        s.set(QString());
        EXPECT_EQ(scope.store->Read(s.name).status, ISecretStore::TStatus::NotFound);
        EXPECT_EQ(s.get(), QString());
    }
}
