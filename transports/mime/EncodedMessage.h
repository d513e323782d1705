#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

// An encoded mail kept as it is built: text (header fields, text parts, boundaries) exactly as it
// goes on the wire, and attachment bytes that are base64-encoded in lines of 76 characters only
// while the message is written out. So a large attachment is never held encoded as a whole.
class TEncodedMessage
{
public:
    // Receives the message in order, in blocks; base64 is true for blocks of base64 lines, whose
    // lines never begin with ".". A false answer stops the writing.
    using Sink = std::function<bool(const char *data, qsizetype size, bool base64)>;

    void AppendText(const QByteArray &text);
    void AppendBase64(QByteArray data);

    // Length of the encoded message in bytes.
    qint64 Size() const;
    bool WriteTo(const Sink &sink) const;
    QByteArray ToByteArray() const;

    // Base64 of data in lines of 76 characters, each ending in CR LF, appended to out.
    static void AppendBase64Lines(const char *data, qsizetype size, QByteArray &out);

private:
    struct Piece
    {
        QByteArray bytes;
        bool base64 = false;
    };
    QList<Piece> m_pieces;
};
