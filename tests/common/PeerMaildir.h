#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

// The mails an SMTP peer took (tests/peers/smtp_peer.py --maildir): <n>.eml with its envelope in
// <n>.json, oldest first.
namespace PeerMaildir {

struct TMail
{
    QString eml;
    QStringList recipients;
    QString messageId; // of the mail's header, without the angle brackets
};

inline QList<TMail> Mails(const QString &maildir)
{
    static const QRegularExpression messageIdLine(QStringLiteral("^Message-ID:\\s*<?([^>\\r\\n]*)>?"),
                                                  QRegularExpression::CaseInsensitiveOption |
                                                      QRegularExpression::MultilineOption);
    QList<TMail> mails;
    const QDir folder(maildir);
    for (const QString &name : folder.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
        TMail mail;
        mail.eml = folder.filePath(name);
        QFile envelope(folder.filePath(QString(name).replace(QLatin1String(".eml"), QLatin1String(".json"))));
        if (envelope.open(QIODevice::ReadOnly))
            for (const QJsonValue &to :
                 QJsonDocument::fromJson(envelope.readAll()).object()[QLatin1String("rcpt_tos")].toArray())
                mail.recipients << to.toString();
        QFile message(mail.eml);
        if (message.open(QIODevice::ReadOnly)) {
            // the header ends at the first empty line
            const QByteArray data = message.readAll();
            const qsizetype end = data.indexOf("\r\n\r\n");
            mail.messageId = messageIdLine.match(QString::fromUtf8(end < 0 ? data : data.left(end))).captured(1);
        }
        mails << mail;
    }
    return mails;
}

// The mails that went to this address.
inline QList<TMail> MailsTo(const QString &maildir, const QString &address)
{
    QList<TMail> found;
    for (const TMail &mail : Mails(maildir))
        if (mail.recipients.contains(address))
            found << mail;
    return found;
}

} // namespace PeerMaildir
