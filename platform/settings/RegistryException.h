#pragma once

#include <QString>

#include <stdexcept>

// A registry key that must exist cannot be opened or written; the text names the operation.
class ERegistryException : public std::runtime_error
{
public:
    explicit ERegistryException(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString Message() const { return m_message; }

private:
    QString m_message;
};
