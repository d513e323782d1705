/*
 * Writes an attachment as the EWS FileAttachment element and decodes its Base64 content into a
 * readable buffer.
 */
#include "transports/ews/Attachment.h"

#include "transports/ews/EWSXml.h"

#include <QBuffer>

QByteArray TAttachment::ToString() const
{
    QByteArray out;
    out.reserve(fContent.size() + fName.size() * 3 + 80);
    out += "<t:FileAttachment>";
    if (!fName.isEmpty())
        out += "<t:Name>" + EWSXml::Escaped(fName) + "</t:Name>";
    out += ' ';
    // The Base64 content is inserted unescaped, since its alphabet has no character that XML
    // treats specially.
    if (!fContent.isEmpty())
        out += "<t:Content>" + fContent + "</t:Content>";
    out += ' ';
    out += "</t:FileAttachment>";
    return out;
}

std::unique_ptr<QBuffer> TAttachment::GetContent() const
{
    if (fContent.isEmpty())
        return nullptr;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(fContent, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return nullptr;
    auto stream = std::make_unique<QBuffer>();
    stream->setData(decoded.decoded);
    stream->open(QIODevice::ReadOnly);
    return stream;
}
