#pragma once

#include <QString>

#include <stdexcept>

// A request that got no usable reply: no connection, a TLS failure, a time-out, or an HTTP status
// above 299 other than a SOAP fault. The message names the status and the URL.
class EEWSHttpError : public std::runtime_error
{
public:
    EEWSHttpError(const QString &message, int statusCode = 0)
        : std::runtime_error(message.toStdString()), m_statusCode(statusCode)
    {
    }
    int StatusCode() const { return m_statusCode; }

private:
    int m_statusCode;
};
