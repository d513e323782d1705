/*
 * Holds the store the whole program uses: a replacement set through SetSecretStore takes
 * precedence over the keychain store, and one mutex guards both.
 */
#include "platform/secrets/SecretStore.h"

#include "platform/secrets/KeychainSecretStore.h"

#include <QMutex>

namespace {

QMutex storeMutex;
std::shared_ptr<ISecretStore> replacement;

std::shared_ptr<ISecretStore> defaultStore()
{
    // Made on first use. A caller keeps shared ownership, so a store it already has stays valid
    // after a replacement.
    static std::shared_ptr<ISecretStore> store = std::make_shared<TKeychainSecretStore>();
    return store;
}

} // namespace

std::shared_ptr<ISecretStore> CurrentSecretStore()
{
    QMutexLocker lock(&storeMutex);
    return replacement ? replacement : defaultStore();
}

void SetSecretStore(std::shared_ptr<ISecretStore> store)
{
    QMutexLocker lock(&storeMutex);
    replacement = std::move(store);
}
