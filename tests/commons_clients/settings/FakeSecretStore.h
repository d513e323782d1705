/*
 * Provides an in-memory ISecretStore for settings tests and a scope object that installs it
 * through SetSecretStore for its lifetime. Tests reach the store through the scope's shared
 * pointer, flip available to act as a store that does not answer, and inspect values to see what
 * was written.
 */
#pragma once

#include "platform/secrets/SecretStore.h"

#include <QMap>

// An in-memory secret store that tests switch on and off.
class FakeSecretStore : public ISecretStore
{
public:
    bool available = true;
    QMap<QString, QString> values;

    bool IsAvailable() override { return available; }
    TReadResult Read(const QString &key) override
    {
        // While unavailable, Read returns a default TReadResult, which differs from the explicit
        // NotFound given for a missing key.
        if (!available)
            return {};
        if (!values.contains(key))
            return {TStatus::NotFound, QString()};
        return {TStatus::Found, values.value(key)};
    }
    bool Write(const QString &key, const QString &value) override
    {
        // While unavailable, Write and Remove change nothing and return false.
        if (available)
            values.insert(key, value);
        return available;
    }
    bool Remove(const QString &key) override
    {
        if (available)
            values.remove(key);
        return available;
    }
};

// Installs a fake store for the lifetime of the object.
class FakeSecretStoreScope
{
public:
    FakeSecretStoreScope() : store(std::make_shared<FakeSecretStore>()) { SetSecretStore(store); }
    // Setting nullptr on destruction leaves no store installed for later tests.
    ~FakeSecretStoreScope() { SetSecretStore(nullptr); }
    std::shared_ptr<FakeSecretStore> store;
};
