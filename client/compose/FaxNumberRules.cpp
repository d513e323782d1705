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

const QRegularExpression &nameAndNumber(int which)
{
    static const QRegularExpression re1 = compile(QStringLiteral("^\"?([^\"]*)\"?\\s*<(%1)>$").arg(body(kPattern1)));
    static const QRegularExpression re2 = compile(QStringLiteral("^\"?([^\"]*)\"?\\s*<(%1)>$").arg(body(kPattern2)));
    return which == 1 ? re1 : re2;
}

} // namespace

bool IsValidFaxNumber(const QString &text)
{
    return pattern1().match(text).hasMatch() || pattern2().match(text).hasMatch();
}

bool SplitNameAndNumber(const QString &text, QString &name, QString &number)
{
    for (int which : {1, 2}) {
        const QRegularExpressionMatch m = nameAndNumber(which).match(text);
        if (m.hasMatch()) {
            name = m.captured(1);
            number = m.captured(2);
            return true;
        }
    }
    name.clear();
    number = text;
    return false;
}

} // namespace FaxNumberRules
