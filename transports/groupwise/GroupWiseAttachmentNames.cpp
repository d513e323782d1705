/*
 * Turns attachment file names taken from messages into names and paths a local save can use. The
 * last path part is kept, it is made unique among names already used, it is checked against two
 * names that are not saved, and it is placed only directly inside a target folder.
 */
#include "transports/groupwise/GroupWiseAttachmentNames.h"

#include <QDir>
#include <QFileInfo>

namespace GroupWiseAttachmentNames {

QString SafeName(const QString &filename)
{
    // The max of the two lastIndexOf values picks the later separator of either kind. With no
    // separator, -1 + 1 keeps the whole text: "a\b/c.pdf" gives "c.pdf", and "x.pdf" stays
    // "x.pdf".
    QString name =
        filename.mid(std::max(filename.lastIndexOf(QLatin1Char('/')), filename.lastIndexOf(QLatin1Char('\\'))) + 1);
    name.replace(QLatin1Char('?'), QLatin1Char('_'));
    name.remove(QChar(0));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("attachment");
    return name;
}

QString Unique(const QString &name, QSet<QString> &taken)
{
    QString candidate = name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // dot > 0 keeps a name with only a leading dot, such as ".profile", whole, so its copies
    // become ".profile (2)".
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    // The check is in lower case, so "A.pdf" and "a.pdf" collide. Counting starts at 2 and goes up
    // until a free name is found.
    for (int n = 2; taken.contains(candidate.toLower()); ++n)
        candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
    taken.insert(candidate.toLower());
    return candidate;
}

bool IsSkipped(const QString &safeName)
{
    return safeName.compare(QLatin1String("Mime.822"), Qt::CaseInsensitive) == 0 ||
           safeName.compare(QLatin1String("TEXT.htm"), Qt::CaseInsensitive) == 0;
}

QString PathInside(const QString &folder, const QString &name)
{
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + name);
    // The cleaned path's parent must be the folder itself. A name with a subfolder, such as
    // "sub/x", is refused as well as one using "..".
    if (QFileInfo(path).absolutePath() != base)
        return QString();
    return path;
}

} // namespace GroupWiseAttachmentNames
