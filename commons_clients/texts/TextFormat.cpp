/*
 * FormatText walks the format once, copying plain characters and handing each "%" to
 * parsePlaceholder. That function reads the index, alignment, width, precision and type, and
 * readNumber draws any "*" values from the arguments. A shared counter, next, names the argument
 * each placeholder takes; it advances only when a placeholder parses, so a malformed one uses up
 * nothing. formatValue then writes the argument by its type, and FormatText pads the result to the
 * width.
 */
#include "commons_clients/texts/TextFormat.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace {

struct TPlaceholder
{
    // Zero-based argument position from "%0:s"; later placeholders without an index continue after
    // it.
    std::optional<int> index;
    bool leftAlign = false;
    std::optional<int> width;
    std::optional<int> precision;
    QChar type;
    int end = 0; // position after the type character
};

// Reads digits or "*" (taken from the arguments) at pos; nullopt when there is neither.
std::optional<int> readNumber(const QString &s, int &pos, const QVariantList &args, int &next)
{
    // A "*" always consumes an argument: past the end it still advances next and yields 0, and a
    // non-integer argument yields 0.
    if (pos < s.size() && s[pos] == u'*') {
        ++pos;
        if (next >= args.size()) {
            ++next;
            return 0;
        }
        bool ok = false;
        const int v = args[next++].toInt(&ok);
        return ok ? v : 0;
    }
    const int start = pos;
    qint64 v = 0;
    // ASCII digits only, since isDigit also accepts other scripts; the cap keeps v from
    // overflowing on long digit runs.
    while (pos < s.size() && s[pos].isDigit() && s[pos].unicode() < 128) {
        v = qMin<qint64>(v * 10 + (s[pos].unicode() - '0'), 100000); // widths beyond this are nonsense
        ++pos;
    }
    if (pos == start)
        return std::nullopt;
    return int(v);
}

// Parses the placeholder that starts after the "%" at pos; nullopt when it is malformed.
std::optional<TPlaceholder> parsePlaceholder(const QString &s, int pos, const QVariantList &args, int &next)
{
    TPlaceholder p;
    // Works on copies so that a malformed placeholder leaves next, and any "*" argument,
    // unconsumed.
    int localNext = next;
    int q = pos;
    // An index is digits or "*" followed by ":".
    {
        // "%8.2f" reads 8 here but finds no ":", so the probe is dropped and 8 is read again as
        // the width.
        int probe = q;
        int probeNext = localNext;
        const std::optional<int> n = readNumber(s, probe, args, probeNext);
        if (n && probe < s.size() && s[probe] == u':') {
            p.index = *n;
            localNext = probeNext;
            q = probe + 1;
        }
    }
    if (q < s.size() && s[q] == u'-') {
        p.leftAlign = true;
        ++q;
    }
    p.width = readNumber(s, q, args, localNext);
    if (q < s.size() && s[q] == u'.') {
        ++q;
        p.precision = readNumber(s, q, args, localNext);
        // A "." must be followed by digits or "*": "%5.f" is malformed.
        if (!p.precision)
            return std::nullopt;
    }
    if (q >= s.size())
        return std::nullopt;
    const QChar t = s[q].toLower();
    if (!QStringLiteral("dufegnmpsx").contains(t))
        return std::nullopt;
    p.type = t;
    p.end = q + 1;
    next = localNext;
    return p;
}

QString groupedFixed(double value, int decimals)
{
    QLocale locale;
    // Forces the group separator on, so 1234567.5 in an English default locale gives
    // "1,234,567.50".
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

QString formatScientific(double value, int precision)
{
    // Mantissa with precision significant digits, exponent with sign and at least three digits.
    const int digits = qBound(1, precision, 18);
    // 1234.5 with precision 3 gives "1.23e+03", upper-cased to "1.23E+03"; the exponent is then
    // padded to make "1.23E+003".
    QString m = QString::number(value, 'e', digits - 1).toUpper();
    const int e = m.indexOf(u'E');
    if (e < 0)
        return m;
    QString mantissa = m.left(e);
    QString exponent = m.mid(e + 1);
    QChar sign = u'+';
    if (!exponent.isEmpty() && (exponent[0] == u'+' || exponent[0] == u'-')) {
        sign = exponent[0];
        exponent.remove(0, 1);
    }
    while (exponent.size() < 3)
        exponent.prepend(u'0');
    return mantissa + u'E' + sign + exponent;
}

QString formatValue(const TPlaceholder &p, const QVariant &arg)
{
    const QChar t = p.type;
    if (t == u's') {
        QString text = arg.toString();
        if (p.precision && *p.precision < text.size())
            text.truncate(*p.precision);
        return text;
    }
    if (t == u'd' || t == u'u' || t == u'x' || t == u'p') {
        bool ok = false;
        qlonglong v = arg.toLongLong(&ok);
        if (!ok) {
            const double d = arg.toDouble(&ok);
            // Values that toLongLong refuses are tried as doubles: a whole finite double within
            // range is taken as an integer, and anything else is written as text.
            if (ok && std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18)
                v = qlonglong(d);
            else
                return arg.toString();
        }
        QString digits;
        bool negative = false;
        if (t == u'd') {
            digits = QString::number(v);
            negative = digits.startsWith(u'-');
            if (negative)
                digits.remove(0, 1);
        } else if (t == u'u') {
            // For %u and %x a negative value is shown as its low 32 bits: -1 gives "4294967295"
            // and "FFFFFFFF".
            digits = QString::number(v < 0 ? qulonglong(quint32(v)) : qulonglong(v));
        } else {
            digits = QString::number(v < 0 ? qulonglong(quint32(v)) : qulonglong(v), 16).toUpper();
        }
        // Precision is the minimum digit count, with the zeros after the sign: -5 with "%.3d"
        // gives "-005"; %p always has at least eight digits.
        int minDigits = p.precision.value_or(0);
        if (t == u'p')
            minDigits = qMax(minDigits, 8);
        while (digits.size() < minDigits)
            digits.prepend(u'0');
        return negative ? u'-' + digits : digits;
    }
    bool ok = false;
    const double v = arg.toDouble(&ok);
    if (!ok)
        return arg.toString();
    // f, n and m default to two decimals and e and g to 15 digits; each is clamped to at most 18.
    if (t == u'f')
        return QLocale().toString(v, 'f', qBound(0, p.precision.value_or(2), 18));
    if (t == u'n')
        return groupedFixed(v, qBound(0, p.precision.value_or(2), 18));
    if (t == u'm')
        return QLocale().toCurrencyString(v, QString(), qBound(0, p.precision.value_or(2), 18));
    if (t == u'e')
        return formatScientific(v, p.precision.value_or(15));
    // g: the shortest of fixed and scientific with the given significant digits.
    return QLocale().toString(v, 'g', qBound(1, p.precision.value_or(15), 18));
}

} // namespace

QString FormatText(const QString &format, const QVariantList &arguments)
{
    QString result;
    result.reserve(format.size());
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        if (format[i] != u'%' || i + 1 >= format.size()) {
            result += format[i];
            continue;
        }
        if (format[i + 1] == u'%') {
            result += u'%';
            ++i;
            continue;
        }
        int localNext = next;
        const std::optional<TPlaceholder> p = parsePlaceholder(format, i + 1, arguments, localNext);
        if (!p) {
            result += format[i];
            continue;
        }
        next = localNext;
        if (p->index)
            next = *p->index;
        // A negative index (from "*") or one past the end gives an empty text with no padding, but
        // next still moves on.
        const bool present = next >= 0 && next < arguments.size();
        QString text = present ? formatValue(*p, arguments[next]) : QString();
        ++next;
        const int width = p->width.value_or(0);
        // "%-5s" with "ab" gives "ab   "; a text longer than the width is never cut.
        if (present && text.size() < width) {
            const QString pad(width - text.size(), u' ');
            text = p->leftAlign ? text + pad : pad + text;
        }
        result += text;
        // p->end is past the type character; minus one because the loop's ++i follows.
        i = p->end - 1;
    }
    return result;
}
