#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// The error of the contacts feed client, also made from an error page of the service.
class ECPException : public std::runtime_error
{
public:
    explicit ECPException(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    // An HTML page gives its title (third line, without the TITLE tags); other text stays whole.
    static ECPException FromDocument(const QByteArray &document);
    QString Message() const { return m_message; }

private:
    QString m_message;
};
