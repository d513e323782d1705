/*
 * Checks that ContactsStorageInstaller::Install reports exactly one non-empty reason through its
 * callback when the address book cache cannot be opened because a folder stands at its path. The
 * factory it installs is removed again right after it creates a storage.
 */
#include "client/addressbook/ContactsStorageInstaller.h"

#include "platform/system/UserFolders.h"
#include "tests/common/TestSupport.h"
#include "transports/core/ContactsStorageSeam.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(ContactsStorageInstallerTest, ACacheThatCannotBeOpenedIsReported)
{
    qvtest::Sandbox sandbox;
    // A folder where the cache file belongs: SQLite cannot open it.
    ASSERT_TRUE(QDir().mkpath(UserFolders::UserCacheFolder() + "AddressBooksCache.db3"));
    QStringList reasons;
    ContactsStorageInstaller::Install([&reasons](const QString &reason) { reasons << reason; });
    const std::unique_ptr<IContactsStorage> storage = CreateContactsStorage();
    SetContactsStorageFactory(nullptr);
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_FALSE(reasons.first().isEmpty());
}

} // namespace
