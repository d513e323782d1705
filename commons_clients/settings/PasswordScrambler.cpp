/*
 * Turns text into hex by XOR with a repeating key and back, with two hex digits per character;
 * IsScramblableText tells whether that round trip is lossless.
 */
#include "commons_clients/settings/PasswordScrambler.h"

namespace {

bool isHexDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

} // namespace

QString ScramblePassword(const QString &text, bool restore, const QString &key)
{
    QString out;
    if (key.isEmpty())
        return out;
    if (!restore) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const uint code = text.at(i).unicode() ^ key.at(i % key.size()).unicode();
            // A code above 0xFF gives more than two digits, but restore reads fixed pairs. With a
            // key character "B" (0x42), "A" (0x41) gives 0x03, written "03".
            out += QString::number(code, 16).rightJustified(2, u'0');
        }
        return out;
    }
    qsizetype k = 0;
    for (qsizetype i = 0; i < text.size(); i += 2, ++k) {
        const QString pair = text.mid(i, 2);
        uint code = 0;
        bool valid = true;
        for (QChar c : pair)
            valid = valid && isHexDigit(c);
        // A pair holding a non-hex character counts as 0, so it restores to the key character
        // itself.
        if (valid)
            code = pair.toUInt(nullptr, 16);
        out += QChar(char16_t(code ^ key.at(k % key.size()).unicode()));
    }
    return out;
}

bool IsScramblableText(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}
