#include "client/compose/FaxNumberRules.h"

#include <QRegularExpression>

namespace FaxNumberRules {

const char *const kPlainPattern1 =
    R"(^\s*(\+?\s*\d+)?\s*-?\s*(\s*\({1}\s*[0-9]+\s*\){1}\s*)?\s*-?\s*[0-9]+\s*(\s*-?\s*[0-9]+)*\s*$)";
const char *const kPlainPattern2 = R"(^\s*([0-9]+\s*)+\s*\*\s*([0-9]+\s*)+$)";

// The leading digit group is possessive too: letting it give back digits one by one made a long
// digit run before a wrong character take quadratic time. The only texts that need it to give back
// are "+" followed by one unbroken digit run (and more groups), which the second branch takes.
const char *const kPattern1 =
    R"(^\s*+(?:(?:\+?\s*+[0-9]++)?\s*+-?\s*+(?:\(\s*+[0-9]++\s*+\)\s*+)?+-?\s*+[0-9]++(?:\s*+-?\s*+[0-9]++)*+)"
    R"(|\+\s*+[0-9][0-9]++(?:\s*+-?\s*+[0-9]++)*+)\s*+$)";
const char *const kPattern2 = R"(^\s*+[0-9]++(?:\s*+[0-9]++)*+\s*+\*\s*+[0-9]++(?:\s*+[0-9]++)*+\s*+$)";

namespace {

// A pattern without its anchors, to be embedded in the "name <number>" form.
QString body(const char *pattern)
{
    QString p = QString::fromLatin1(pattern);
    return p.mid(1, p.size() - 2);
}

// PCRE2's automatic possessification wrongly freezes the digits of the optional leading group in
// pattern 1 ("+11" would fail), so it is switched off; the explicit possessive forms keep it linear.
QRegularExpression compile(const QString &pattern)
{
    return QRegularExpression(QStringLiteral("(*NO_AUTO_POSSESS)") + pattern);
}

const QRegularExpression &pattern1()
{
    static const QRegularExpression re = compile(QString::fromLatin1(kPattern1));
    return re;
}

const QRegularExpression &pattern2()
{
    static const QRegularExpression re = compile(QString::fromLatin1(kPattern2));
    return re;
}

} // namespace

const QRegularExpression &Pattern(int which) { return which == 1 ? pattern1() : pattern2(); }

namespace {

const QRegularExpression &wholeBody(int which)
{
    // \A and \z: the number stands between "<" and ">", so no final newline may pass as "$" would let it
    static const QRegularExpression re1 = compile(QStringLiteral("\\A(?:%1)\\z").arg(body(kPattern1)));
    static const QRegularExpression re2 = compile(QStringLiteral("\\A(?:%1)\\z").arg(body(kPattern2)));
    return which == 1 ? re1 : re2;
}

// The name part before "<": an optional double quote, a name without double quotes, an
// optional double quote and blanks. Gives the name as the pattern's group would hold it.
bool splitNamePart(QStringView part, QString &name)
{
    const qsizetype start = part.startsWith(u'"') ? 1 : 0;
    const qsizetype quote = part.indexOf(u'"', start);
    if (quote < 0) {
        name = part.mid(start).toString();
        return true;
    }
    // the blanks of the pattern: ASCII white space only
    for (qsizetype i = quote + 1; i < part.size(); ++i) {
        const char16_t c = part.at(i).unicode();
        if (c != u' ' && (c < u'\t' || c > u'\r'))
            return false;
    }
    name = part.mid(start, quote - start).toString();
    return true;
}

} // namespace

const char *const kNameAndNumberForm = R"re(^"?([^"]*)"?\s*<(%1)>$)re";

bool IsValidFaxNumber(const QString &text)
{
    return pattern1().match(text).hasMatch() || pattern2().match(text).hasMatch();
}

bool SplitNameAndNumber(const QString &text, QString &name, QString &number)
{
    name.clear();
    number = text;
    // The number holds no "<", so it starts after the last one; ">" ends the text, where a single
    // final line break is let through as the end of the text.
    QStringView rest(text);
    if (rest.endsWith(QLatin1String(">\n")))
        rest.chop(1);
    if (!rest.endsWith(u'>'))
        return false;
    const qsizetype open = rest.lastIndexOf(u'<');
    if (open < 0)
        return false;
    const QStringView candidate = rest.mid(open + 1, rest.size() - open - 2);
    if (!wholeBody(1).match(candidate).hasMatch() && !wholeBody(2).match(candidate).hasMatch())
        return false;
    QString namePart;
    if (!splitNamePart(rest.left(open), namePart))
        return false;
    name = namePart;
    number = candidate.toString();
    return true;
}

} // namespace FaxNumberRules
