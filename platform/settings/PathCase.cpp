/*
 * Walks the path one component at a time. A component that exists as written is kept; otherwise
 * the first entry of the folder, in name order, that matches ignoring case is taken. Any component
 * without a match gives back the path unchanged.
 */
#include "platform/settings/PathCase.h"

#include <QDir>
#include <QFileInfo>

QString ResolvePathIgnoringCase(const QString &path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const bool absolute = path.startsWith(u'/');
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QStringLiteral(".");
    QString built = absolute ? QStringLiteral("/") : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        QString found;
        if (part == QLatin1String(".") || part == QLatin1String("..") ||
            QFileInfo::exists(QDir(current).filePath(part))) {
            found = part;
        } else {
            const QStringList entries = QDir(current).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString &entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    found = entry;
                    break;
                }
            }
        }
        if (found.isEmpty())
            return path;
        current = QDir(current).filePath(found);
        built += found;
        if (i + 1 < parts.size())
            built += u'/';
    }
    // Repeated slashes are collapsed, but a trailing slash of the given path is kept.
    if (path.endsWith(u'/') && !built.endsWith(u'/'))
        built += u'/';
    return built;
}
