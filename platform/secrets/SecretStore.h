#pragma once

#include <QString>

#include <memory>

// Where passwords and tokens are kept when the desktop offers a secret service. The settings
// fall back to their file form when the store is unavailable or fails.
class ISecretStore
{
public:
    enum class TStatus { Found, NotFound, Unavailable };
    struct TReadResult
    {
        TStatus status = TStatus::Unavailable;
        QString value;
    };

    virtual ~ISecretStore() = default;
    virtual bool IsAvailable() = 0;
    virtual TReadResult Read(const QString &key) = 0;
    virtual bool Write(const QString &key, const QString &value) = 0;
    virtual bool Remove(const QString &key) = 0;
};

// The store the program uses: the Secret Service through QtKeychain unless replaced. Replacing it
// with nullptr restores the default.
std::shared_ptr<ISecretStore> CurrentSecretStore();
void SetSecretStore(std::shared_ptr<ISecretStore> store);
