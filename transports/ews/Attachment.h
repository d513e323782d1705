#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QBuffer;

// A file attachment of an EWS message; the content is kept as Base64 text without line breaks.
class TAttachment
{
public:
    QString id() const { return fid; }
    void SetId(const QString &value) { fid = value; }
    QString Name() const { return fName; }
    void SetName(const QString &value) { fName = value; }
    QString ContentType() const { return fcontentType; }
    void SetContentType(const QString &value) { fcontentType = value; }
    const QByteArray &Content() const { return fContent; }
    void SetContent(const QByteArray &base64) { fContent = base64; }

    // The t:FileAttachment element of a CreateAttachment request.
    QByteArray ToString() const;
    // The decoded content; none when empty or no valid Base64.
    std::unique_ptr<QBuffer> GetContent() const;

private:
    QString fid;
    QString fName;
    QString fcontentType;
    QByteArray fContent;
};
