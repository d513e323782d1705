/*
 * Small string helpers for the client that share no state: splitting lists, parsing a fax order's
 * delay text, cleaning names into identifiers, comparing version strings, mapping the cache
 * interval code and filtering keys. Only ParseDateTimeText uses readNumber, and ToSafeIdentifier
 * builds on RemoveIdentifierChars.
 */
#include "commons_clients/texts/TextHelpers.h"

#include <QUuid>

namespace {

// Digits only: what the delay text allows; signs and blanks are not numbers here.
bool readNumber(QStringView digits, int &value)
{
    // Fields are at most four characters long here, so v cannot overflow.
    if (digits.isEmpty())
        return false;
    int v = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    value = v;
    return true;
}

const QString kIdentifierChars = QStringLiteral("!\"#$%&'()*,./:;@[]^|");

} // namespace

QStringList SplitFromRight(const QString &delimiters, const QString &text)
{
    QStringList parts;
    const QString whole = text.trimmed();
    if (whole.isEmpty())
        return parts;
    // Every part counts, also an empty one before the first or after the last delimiter.
    qsizetype start = 0;
    // Cuts left to right at each delimiter: with "," the text "a,,b" gives "a", "", "b", and ",a"
    // gives "", "a".
    for (qsizetype i = 0; i <= whole.size(); ++i) {
        if (i == whole.size() || delimiters.contains(whole[i])) {
            parts.append(whole.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    return parts;
}

QStringList SplitSemicolonList(const QString &text)
{
    // An empty text splits into one empty piece, which is then dropped, giving an empty list;
    // "a;b" and "a;b;" both give "a" and "b".
    QStringList items = text.split(u';');
    // The piece after the last ";" is the rest; it only counts when something stands there.
    if (items.last().isEmpty())
        items.removeLast();
    return items;
}

int ParseDateTimeText(const QString &text, QDateTime &value)
{
    const QString trimmed = text.trimmed();
    const qsizetype semicolon = trimmed.indexOf(u';');
    const QString datePart = (semicolon < 0 ? trimmed : trimmed.left(semicolon)).trimmed();
    const QString timePart = semicolon < 0 ? QStringLiteral("00:00") : trimmed.mid(semicolon + 1).trimmed();
    if (datePart.size() != 8 || timePart.size() != 5)
        return -1;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    // Every field must be all ASCII digits; signs and blanks inside a field are refused.
    if (!readNumber(QStringView(datePart).mid(0, 4), year) || !readNumber(QStringView(datePart).mid(4, 2), month) ||
        !readNumber(QStringView(datePart).mid(6, 2), day) || !readNumber(QStringView(timePart).mid(0, 2), hour) ||
        !readNumber(QStringView(timePart).mid(3, 2), minute))
        return -1;
    const QDate date(year, month, day);
    // QDate refuses impossible days such as the 31st of a 30-day month; hour and minute are
    // bounded here.
    if (year < 1 || !date.isValid() || hour >= 24 || minute >= 60)
        return -1;
    value = QDateTime(date, QTime(hour, minute, 0, 0));
    return 1;
}

QString VariantToString(const QVariant &value)
{
    // Only a variant that holds a QString counts; a number variant gives empty, not its text.
    if (value.isNull() || value.typeId() != QMetaType::QString)
        return QString();
    return value.toString();
}

QString RemoveIdentifierChars(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (!kIdentifierChars.contains(c))
            result += c;
    }
    return result;
}

QString ToSafeIdentifier(const QString &text)
{
    // Cut first: a character whose low byte is a quote or NUL must not survive as one.
    QString eightBit;
    eightBit.reserve(text.size());
    for (QChar c : text) {
        // U+0122 keeps its low byte 0x22, a double quote, which RemoveIdentifierChars then
        // removes; low bytes 0x00 to 0x1F and 0x7F to 0x9F are dropped here.
        const ushort low = c.unicode() & 0xFF;
        if (low < 0x20 || (low >= 0x7F && low <= 0x9F))
            continue;
        eightBit += QChar(low);
    }
    QString result = RemoveIdentifierChars(eightBit).trimmed();
    result.replace(u' ', u'_');
    return result;
}

QString RemoveTrailingComma(const QString &text)
{
    // "a, b, " gives "a, b "; the last character is kept.
    if (text.size() >= 2 && text[text.size() - 2] == u',')
        return text.left(text.size() - 2) + text.back();
    return text;
}

QString RemoveCommasAndSemicolons(const QString &text)
{
    QString result = text.trimmed();
    result.remove(u',');
    result.remove(u';');
    return result;
}

int CompareVersionStrings(const QString &a, const QString &b)
{
    if (a == b)
        return 0;
    const QStringList partsA = a.trimmed().split(u'.');
    const QStringList partsB = b.trimmed().split(u'.');
    // "1.2" against "1.2.0" gives 0, since the numbers of parts differ.
    if (partsA.size() != partsB.size())
        return 0;
    for (int i = 0; i < partsA.size(); ++i) {
        // Parts compare as numbers, so "1.10" is newer than "1.9".
        const int x = partsA[i].toInt();
        const int y = partsB[i].toInt();
        if (x > y)
            return 1;
        if (x < y)
            return -1;
    }
    return 0;
}

qint64 CacheIntervalToMs(int code)
{
    if (code >= 0 && code <= 7)
        return qint64(code + 1) * 15 * 60 * 1000;
    if (code == 8)
        return 60000;
    return 7200000;
}

bool IsDigitChar(QChar c) { return c >= u'0' && c <= u'9'; }

bool IsBackspaceOrDot(QChar c) { return c == QChar(8) || c == u'.'; }

// Ctrl+C, Ctrl+V and Ctrl+X arrive as these control characters.
bool IsClipboardControlChar(QChar c) { return c == QChar(3) || c == QChar(22) || c == QChar(24); }

bool IsInvalidNameChar(QChar c) { return QStringLiteral("\"*./<>?|").contains(c); }

QString CreateGuidString()
{
    const QUuid id = QUuid::createUuid();
    return id.isNull() ? QString() : id.toString(QUuid::WithBraces).toUpper();
}
