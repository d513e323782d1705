#include "transports/gmail/contacts/CPException.h"

#include <QRegularExpression>

ECPException ECPException::FromDocument(const QByteArray &document)
{
    const QString text = QString::fromUtf8(document);
    if (!text.contains(QLatin1String("html"), Qt::CaseInsensitive))
        return ECPException(text);
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A page too short to have a title line is reported whole rather than as an empty message.
    if (lines.size() < 3)
        return ECPException(text);
    QString title = lines.at(2);
    for (const QLatin1String tag : {QLatin1String("<TITLE>"), QLatin1String("</TITLE>")}) {
        const qsizetype at = title.indexOf(tag, 0, Qt::CaseInsensitive);
        if (at >= 0)
            title.remove(at, tag.size());
    }
    return ECPException(title);
}
