#include "platform/secrets/KeychainSecretStore.h"
#include "platform/secrets/SecretStore.h"
#include "tests/common/TestSupport.h"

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
