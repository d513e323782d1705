/*
 * Turns a TGWFilter into filter-expression text, quoting each value so that it stays a single
 * string.
 */
#include "platform/groupwise/GroupWiseFilter.h"

namespace {

QString quoted(const QString &value)
{
    QString text = value;
    // Backslashes are doubled first; if quotes were escaped first, the backslashes added before
    // them would be doubled again.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString TGWFilter::Text() const
{
    switch (Kind) {
    case FieldMatches:
        return QStringLiteral("(<%1> MATCHES %2)").arg(FieldName, quoted(Value));
    case NameMatches:
        return QStringLiteral("(Name MATCHES %1)").arg(quoted(Value));
    case BoxTypeWithFileAttachment:
        return QStringLiteral("(BOX_TYPE=%1) AND (ATTACHMENT_TYPE=FILE)")
            .arg(Outgoing ? QStringLiteral("OUTGOING") : QStringLiteral("INCOMING"));
    }
    // Reached only for a Kind outside the enum.
    return QString();
}
