#pragma once

#include <QString>

#include <stdexcept>

// A request that got no usable reply: no connection, a TLS failure, a time-out, or an HTTP status
// above 299 other than a SOAP fault. The message names the status and the URL.
class EEWSHttpError : public std::runtime_error
{
public:
    EEWSHttpError(const QString &message, int statusCode = 0, bool mayHaveArrived = false)
        : std::runtime_error(message.toStdString()), m_statusCode(statusCode), m_mayHaveArrived(mayHaveArrived)
    {
    }
    int StatusCode() const { return m_statusCode; }
    // The request may have reached the server and been carried out: the exchange broke after it
    // went, not before, and no answer refused it.
    bool MayHaveArrived() const { return m_mayHaveArrived; }

private:
    int m_statusCode;
    bool m_mayHaveArrived;
};
