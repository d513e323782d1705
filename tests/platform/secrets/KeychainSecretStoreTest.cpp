#include "platform/secrets/KeychainSecretStore.h"
#include "platform/secrets/SecretStore.h"
#include "platform/system/SessionBus.h"
#include "tests/common/TestSupport.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QFile>

#include <gtest/gtest.h>

// Without a session bus (build machines, CI) the store gives up at once and says so, so the
// settings fall back to the user file instead of waiting.
TEST(KeychainSecretStore, WithoutSessionBusIsUnavailable)
{
    qvtest::Sandbox sandbox;
    sandbox.setEnv("QUORVANE_SECRET_STORE", QString());
    sandbox.setEnv("DBUS_SESSION_BUS_ADDRESS", QString());
    TKeychainSecretStore store;
    EXPECT_FALSE(store.IsAvailable());
    EXPECT_EQ(store.Read("SMTPPassword").status, ISecretStore::TStatus::Unavailable);
    EXPECT_FALSE(store.Write("SMTPPassword", "x"));
}

TEST(KeychainSecretStore, SwitchedOffIsUnavailable)
{
    qvtest::Sandbox sandbox;
    sandbox.setEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    TKeychainSecretStore store;
    EXPECT_FALSE(store.IsAvailable()); // the sandbox switches it off
}

// A session bus that does not answer: the job runs on the store's thread, fails, and the store
// then stays unavailable so later settings calls do not try again.
TEST(KeychainSecretStore, UnreachableSessionBusMakesItUnavailable)
{
    qvtest::Sandbox sandbox;
    sandbox.setEnv("QUORVANE_SECRET_STORE", QString());
    sandbox.setEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + sandbox.path("no-bus"));
    TKeychainSecretStore store;
    EXPECT_TRUE(store.IsAvailable());
    EXPECT_EQ(store.Read("SMTPPassword").status, ISecretStore::TStatus::Unavailable);
    EXPECT_FALSE(store.IsAvailable());
    EXPECT_FALSE(store.Write("SMTPPassword", "x"));
}

// Without a session bus the bus library would start a bus daemon of its own on first use, which
// outlives the program; the program says there is none before anything uses the bus.
TEST(SessionBus, WithoutABusNoneIsStarted)
{
    qvtest::Sandbox sandbox;
    sandbox.setEnv("QUORVANE_SECRET_STORE", QString());
    sandbox.setEnv("DBUS_SESSION_BUS_ADDRESS", QString());
    sandbox.setEnv("DISPLAY", ":97"); // where a daemon would be started for
    SessionBus::PreventAutolaunch();
    EXPECT_FALSE(SessionBus::Reachable());
    {
        const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "qv-no-bus");
        EXPECT_FALSE(bus.isConnected());
        const QString why = bus.lastError().message();
        EXPECT_FALSE(why.contains("autolaunch", Qt::CaseInsensitive) || why.contains("dbus-launch"))
            << why.toStdString();
    }
    QDBusConnection::disconnectFromBus("qv-no-bus");
    // The secret store says it has no session bus, as it does when none can be reached.
    TKeychainSecretStore store;
    EXPECT_FALSE(store.IsAvailable());
    EXPECT_EQ(store.Read("SMTPPassword").status, ISecretStore::TStatus::Unavailable);

    // A bus the login provides is used as it is.
    QFile::setPermissions(sandbox.path("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    sandbox.setEnv("DBUS_SESSION_BUS_ADDRESS", QString());
    qvtest::writeFile(sandbox.path("runtime/bus"), "");
    SessionBus::PreventAutolaunch();
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    EXPECT_TRUE(SessionBus::Reachable());
}
