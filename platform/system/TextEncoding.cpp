/*
 * Converts between bytes and text for the system's text files. DecodeAnsi and EncodeAnsi both use
 * the one 32-entry table for 0x80-0x9F and pass every other byte through as Latin-1, so each
 * character either side covers survives a round trip. DecodeTextFileBytes picks a decoder from a
 * leading byte-order mark and otherwise falls back to DecodeAnsi.
 */
#include "platform/system/TextEncoding.h"

#include <QStringDecoder>

namespace {

// 0x80-0x9F of Windows-1252; 0 where the code page leaves the byte undefined (kept as the C1 code).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

QString DecodeAnsi(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (int i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        char16_t c = b;
        // A zero entry leaves the byte as its own C1 code, so a nonzero byte never decodes to
        // U+0000.
        if (b >= 0x80 && b <= 0x9F && kHighControls[b - 0x80] != 0)
            c = kHighControls[b - 0x80];
        out[i] = QChar(c);
    }
    return text;
}

QByteArray EncodeAnsi(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        char b = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            b = char(c);
        } else {
            for (int k = 0; k < 32; ++k) {
                // The second test matches a C1 code that decoding kept for an undefined byte, so
                // that byte comes back unchanged.
                if (kHighControls[k] == c || (kHighControls[k] == 0 && c == 0x80 + k)) {
                    b = char(0x80 + k);
                    break;
                }
            }
        }
        bytes[i] = b;
    }
    return bytes;
}

QString DecodeTextFileBytes(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    return DecodeAnsi(bytes);
}
