/*
 * Builds a mail as a TEncodedMessage, attachments included, and checks first that the header
 * fields and file names hold no line break or NUL. Header values pass through EncodeHeaderText or
 * the mailbox helpers, and then FoldHeader keeps each line within 76 characters. The body is
 * normalised to CR LF, given the narrowest charset that fits, and quoted-printable encoded. Each
 * attachment is read whole. The text gathered so far is handed over before each attachment's raw
 * bytes, so the pieces stay in message order. The QByteArray overload builds the same message and
 * flattens it.
 */
#include "transports/mime/MimeMessage.h"

#include "transports/mime/MailAddress.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>

namespace {

constexpr int kMaxLine = 76;

bool isAscii(const QString &text)
{
    // Tab counts as ASCII text; other control characters and anything above 0x7e force encoding.
    for (QChar c : text)
        if (c.unicode() > 0x7e || (c.unicode() < 0x20 && c != QLatin1Char('\t')))
            return false;
    return true;
}

bool fitsLatin1(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0xff)
            return false;
    return true;
}

// A quoted MIME parameter value for ASCII text.
QByteArray quotedParameter(const QString &value)
{
    QByteArray out = "\"";
    // Called only for text that passed isAscii, so toLatin1 loses nothing here.
    for (char c : value.toLatin1()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// name="..."; for other than ASCII an encoded word (for older readers) plus the RFC 2231 form.
QByteArray fileNameParameters(const QByteArray &plainName, const QByteArray &extendedName, const QString &fileName)
{
    if (isAscii(fileName))
        return plainName + '=' + quotedParameter(fileName);
    // For a non-ASCII file name both forms are written, for example name="=?UTF-8?B?...?=";
    // name*=UTF-8''%C3%A4.pdf, the second form being the percent-encoded UTF-8 of the name.
    return plainName + "=\"" + TMimeMessage::EncodeHeaderText(fileName) + "\"; " + extendedName + "*=UTF-8''" +
           fileName.toUtf8().toPercentEncoding();
}

QByteArray rfc5322Date(const QDateTime &when)
{
    const QLocale c = QLocale::c();
    // The offset in minutes gives the zone: +90 gives "+0130" and -330 gives "-0530". The C locale
    // keeps day and month names in English whatever the system language is.
    const int offset = when.offsetFromUtc() / 60;
    const QString zone = QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', qAbs(offset) / 60, qAbs(offset) % 60);
    return (c.toString(when, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

// One mailbox with other than ASCII: only its display name is encoded, the address stays readable.
QByteArray mailboxValue(const QString &mailbox)
{
    const qsizetype open = mailbox.indexOf(QLatin1Char('<'));
    if (open < 0)
        return mailbox.toUtf8();
    QString name = mailbox.left(open).trimmed();
    // Surrounding quotes are removed before the name is encoded; inside an encoded word they would
    // show up as part of the name.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    const QByteArray address = '<' + SmtpAddressOf(mailbox).toUtf8() + '>';
    // A mailbox given as "<a@b>" alone keeps just the bracketed address, with no empty encoded
    // word before it.
    return name.isEmpty() ? address : TMimeMessage::EncodeHeaderText(name) + ' ' + address;
}

// The From field: the sender as it stands when it is ASCII, else its display name encoded.
QByteArray fromFieldValue(const QString &sender)
{
    return isAscii(sender) ? sender.toLatin1() : mailboxValue(sender.trimmed());
}

// The To field: the recipients text as it stands when it is ASCII; otherwise each display name
// encoded and each address kept.
QByteArray toFieldValue(const QString &recipients)
{
    if (isAscii(recipients))
        return recipients.toLatin1();
    QList<QByteArray> items;
    // Empty recipient items, for example from "a,,b" or a trailing comma, are dropped here rather
    // than written as empty mailboxes.
    for (const QString &item : SplitRecipients(recipients))
        if (!item.isEmpty())
            items << mailboxValue(item);
    return items.join(", ");
}

} // namespace

QString TMimeMessage::ContentTypeOfFile(const QString &fileName)
{
    static const QHash<QString, QString> types = {
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"pdf", "application/pdf"},
        {"txt", "text/plain"},
        {"rtf", "application/rtf"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"xml", "text/xml"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"zip", "application/zip"},
        {"ps", "application/postscript"},
    };
    // Only the last suffix counts, case-insensitively: "scan.tar.PDF" gives application/pdf, and a
    // name with no or an unknown suffix gives application/octet-stream.
    return types.value(QFileInfo(fileName).suffix().toLower(), QStringLiteral("application/octet-stream"));
}

QByteArray TMimeMessage::EncodeQuotedPrintable(const QByteArray &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = quint8(text.at(i));
        // A CR LF pair is a hard line break and is copied as is; a lone CR or LF is not literal,
        // so it is written as =0D or =0A.
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') {
            out.append("\r\n");
            ++i;
            lineStart = out.size();
            continue;
        }
        const bool atLineEnd = i + 1 == text.size() || text.at(i + 1) == '\r';
        // A space or tab is literal except at the end of a line or of the text, where it is
        // written as =20 or =09 so that it survives trimming of trailing blanks.
        const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atLineEnd);
        char piece[3] = {char(c), 0, 0};
        int pieceSize = 1;
        if (!literal) {
            piece[0] = '=';
            piece[1] = hex[c >> 4];
            piece[2] = hex[c & 15];
            pieceSize = 3;
        }
        // Soft break: the line with its "=" stays within the limit.
        if (out.size() - lineStart + pieceSize > kMaxLine - 1) {
            out.append("=\r\n");
            lineStart = out.size();
        }
        out.append(piece, pieceSize);
    }
    return out;
}

QByteArray TMimeMessage::EncodeHeaderText(const QString &text)
{
    // Text that looks like an encoded word would be decoded by the reader: it is encoded itself.
    if (isAscii(text) && !text.contains(QLatin1String("=?")))
        return text.toLatin1();
    // Encoded words short enough to start on the line of the field that carries them ("Subject: "
    // and the word within the line), never cutting a character apart.
    constexpr int maxWord = kMaxLine - int(sizeof("Subject: ") - 1);
    const QByteArray prefix = "=?UTF-8?B?";
    // With maxWord 67, a 10-character prefix and "?=" there are 55 characters left for base64,
    // which gives 13 groups of 4 and so 39 bytes per chunk. Such a chunk encodes to 52 characters
    // and makes a 64-character word. Surrogate pairs are read as one unit, so a 4-byte UTF-8
    // character is never split across two words.
    const int budget = (maxWord - int(prefix.size()) - 2) / 4 * 3;
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        int len = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            len = 2;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        i += len - 1;
        if (chunk.size() + bytes.size() > budget) {
            words << prefix + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << prefix + chunk.toBase64() + "?=";
    return words.join(' ');
}

QByteArray TMimeMessage::FoldHeader(const QByteArray &name, const QByteArray &value)
{
    QByteArray line = name + ": " + value;
    QByteArray out;
    // The field's body starts on its first line: a fold right after the colon would make the
    // continuation's blank part of the value.
    qsizetype firstCut = name.size() + 2;
    while (line.size() > kMaxLine) {
        // The search goes back from column 76 to the last blank. If that blank is the one just
        // after the colon or the first one of a continuation, the line is cut at the next blank
        // after column 76 instead.
        qsizetype cut = line.lastIndexOf(' ', kMaxLine);
        if (cut < firstCut || line.left(cut).trimmed().isEmpty())
            cut = line.indexOf(' ', qMax<qsizetype>(kMaxLine, firstCut)); // a word longer than the line stays whole
        // With no blank left to cut at, the rest stays on one over-long line.
        if (cut <= 0)
            break;
        out += line.left(cut) + "\r\n";
        line = line.mid(cut); // the continuation starts with the blank
        // On continuation lines only position 0, the leading blank itself, is ruled out as a cut.
        firstCut = 1;
    }
    return out + line + "\r\n";
}

bool TMimeMessage::Encode(QByteArray &message, QString &failure) const
{
    message.clear();
    TEncodedMessage encoded;
    if (!Encode(encoded, failure))
        return false;
    message = encoded.ToByteArray();
    return true;
}

bool TMimeMessage::Encode(TEncodedMessage &message, QString &failure) const
{
    // The message is reset first; on a failure it keeps whatever pieces were appended before the
    // failing attachment.
    message = TEncodedMessage();
    for (const QString &field : {From, To, Subject, XMailer, MessageId})
        if (HasLineBreakOrNul(field)) {
            failure = QStringLiteral("header field with a line break");
            return false;
        }
    for (const QString &file : AttachmentFiles)
        if (HasLineBreakOrNul(QFileInfo(file).fileName())) {
            failure = QStringLiteral("attachment name with a line break");
            return false;
        }

    // The boundary gets a random 64-bit number in upper-case hex, so that it will not occur in the
    // body text or in the base64 lines.
    const QByteArray boundary =
        "----=_NextPart_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16).toUpper();

    QByteArray out;
    out += FoldHeader("From", fromFieldValue(From));
    out += FoldHeader("To", toFieldValue(To));
    out += FoldHeader("Subject", EncodeHeaderText(Subject));
    out += FoldHeader("Date", rfc5322Date(Date));
    if (!XMailer.isEmpty())
        out += FoldHeader("X-mailer", XMailer.toLatin1());
    if (!MessageId.isEmpty())
        out += FoldHeader("Message-ID", '<' + MessageId.toLatin1() + '>');
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/alternative;\r\n\tboundary=\"" + boundary + "\"\r\n";
    out += "\r\nThis is a multi-part message in MIME format.\r\n\r\n";

    QString body = BodyText;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Lines are taken before body is shortened below; remove() changes body in place.
    const QStringList lines = body.split(QLatin1Char('\n'));
    const QString joined = lines.join(QLatin1String("\r\n"));
    // Line breaks are removed before the ASCII test because isAscii rejects LF as a control
    // character. Latin-1 is chosen when every character fits one byte and UTF-8 otherwise, and
    // bodyBytes uses the same choice.
    const char *charset = isAscii(body.remove(QLatin1Char('\n'))) ? "us-ascii"
                          : fitsLatin1(joined)                    ? "ISO-8859-1"
                                                                  : "UTF-8";
    const QByteArray bodyBytes = qstrcmp(charset, "UTF-8") == 0 ? joined.toUtf8() : joined.toLatin1();

    out += "--" + boundary + "\r\n";
    out += QByteArray("Content-Type: text/plain; charset=\"") + charset + "\"\r\n";
    out += "Content-Transfer-Encoding: quoted-printable\r\n";
    out += "Content-Disposition: inline\r\n\r\n";
    out += EncodeQuotedPrintable(bodyBytes);
    out += "\r\n";

    for (const QString &path : AttachmentFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            failure = QStringLiteral("attachment cannot be read: ") + QFileInfo(path).fileName();
            return false;
        }
        QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            failure = QStringLiteral("attachment cannot be read: ") + QFileInfo(path).fileName();
            return false;
        }
        const QString name = QFileInfo(path).fileName();
        out += "--" + boundary + "\r\n";
        out += FoldHeader("Content-Type",
                          ContentTypeOfFile(name).toLatin1() + "; " + fileNameParameters("name", "name", name));
        out += "Content-Transfer-Encoding: base64\r\n";
        out += FoldHeader("Content-Disposition", "attachment; " + fileNameParameters("filename", "filename", name));
        out += "\r\n";
        // The headers of each part go into the message as text before its raw bytes, and out is
        // cleared so that they are not appended twice.
        message.AppendText(out);
        out.clear();
        message.AppendBase64(std::move(data));
    }
    out += "--" + boundary + "--\r\n";
    message.AppendText(out);
    return true;
}
