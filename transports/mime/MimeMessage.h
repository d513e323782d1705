#pragma once

#include "transports/mime/EncodedMessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Writes a fax mail: header fields, then a multipart/alternative body whose first part is the
// quoted-printable text and whose further parts are the base64 attachments. Lines end in CR LF
// and hold at most 76 characters; headers with other than ASCII are encoded (RFC 2047/2231).
class TMimeMessage
{
public:
    QString From;
    QString To; // the recipients text as the mail names them
    QString Subject;
    QString XMailer;   // empty: no X-mailer field
    QString MessageId; // empty: no Message-ID field
    QDateTime Date = QDateTime::currentDateTime();
    QString BodyText;
    QStringList AttachmentFiles;

    // The encoded message; false with a reason when a header or file name holds a line break or
    // NUL, or an attachment cannot be read.
    bool Encode(QByteArray &message, QString &failure) const;
    // The same message with its attachments left to be base64-encoded while it is written out.
    bool Encode(TEncodedMessage &message, QString &failure) const;

    // Exposed for their own tests.
    static QString ContentTypeOfFile(const QString &fileName);
    static QByteArray EncodeQuotedPrintable(const QByteArray &text);
    static QByteArray FoldHeader(const QByteArray &name, const QByteArray &value);
    static QByteArray EncodeHeaderText(const QString &text);
};
