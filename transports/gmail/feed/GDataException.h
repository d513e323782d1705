#pragma once

#include <QString>

#include <stdexcept>

// A feed element that could not be read, or a feed text that is no date-time.
class EGDataException : public std::runtime_error
{
public:
    explicit EGDataException(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString Message() const { return m_message; }

private:
    QString m_message;
};
