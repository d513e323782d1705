/*
 * Edits the text of an INI-style mime apps list line by line: bracketed headers set the current
 * group, and a line's key is the text before its first '='. Ids reads a key's semicolon-separated
 * ids, WithIds replaces, removes or inserts one key in one group, and WithoutId strips an id from
 * every key of the listed groups. Text is split on newlines and rejoined with a final newline, so
 * untouched lines keep their exact form.
 */
#include "commons_clients/system/MimeAppsList.h"

namespace {

bool isGroupLine(const QString &line) { return line.trimmed().startsWith(u'['); }

QString groupName(const QString &line)
{
    const QString trimmed = line.trimmed();
    // For "[Default Applications]" this gives "Default Applications".
    return trimmed.mid(1, trimmed.indexOf(u']') - 1);
}

// The key of a "key=value" line, empty for comments and blank lines.
QString keyOf(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
        return QString();
    const qsizetype equals = trimmed.indexOf(u'=');
    return equals < 0 ? QString() : trimmed.left(equals).trimmed();
}

QStringList idsOf(const QString &line)
{
    const QString value = line.mid(line.indexOf(u'=') + 1).trimmed();
    QStringList ids;
    for (const QString &id : value.split(u';', Qt::SkipEmptyParts))
        if (!id.trimmed().isEmpty())
            ids << id.trimmed();
    return ids;
}

// Ids are written with a trailing semicolon: text/plain with {a.desktop, b.desktop} gives
// "text/plain=a.desktop;b.desktop;".
QString lineFor(const QString &mimeType, const QStringList &ids) { return mimeType + u'=' + ids.join(u';') + u';'; }

QStringList linesOf(const QString &text)
{
    QStringList lines = text.split(u'\n');
    // Drops the empty piece after a final newline, so "a\nb\n" gives two lines and textOf puts the
    // newline back.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString textOf(const QStringList &lines) { return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n'; }

} // namespace

namespace MimeAppsList {

QStringList Ids(const QString &text, const QString &group, const QString &mimeType)
{
    QString current;
    for (const QString &line : linesOf(text)) {
        if (isGroupLine(line))
            current = groupName(line);
        else if (current == group && keyOf(line) == mimeType)
            return idsOf(line);
    }
    return {};
}

QString WithIds(const QString &text, const QString &group, const QString &mimeType, const QStringList &ids)
{
    QStringList lines = linesOf(text);
    QString current;
    qsizetype groupEnd = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isGroupLine(lines[i])) {
            current = groupName(lines[i]);
            continue;
        }
        if (current != group)
            continue;
        if (keyOf(lines[i]) == mimeType) {
            // An empty list removes the key rather than writing "type=;".
            if (ids.isEmpty())
                lines.removeAt(i);
            else
                lines[i] = lineFor(mimeType, ids);
            return textOf(lines);
        }
        // Marks the line after the group's last non-blank line, so a new key goes after the
        // group's content, not after trailing blank lines.
        if (!lines[i].trimmed().isEmpty())
            groupEnd = i + 1;
    }
    if (ids.isEmpty())
        return textOf(lines);
    if (groupEnd < 0) {
        // the group is missing, or has no line yet
        qsizetype header = -1;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (isGroupLine(lines[i]) && groupName(lines[i]) == group)
                header = i;
        if (header < 0) {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines << QString();
            lines << u'[' + group + u']';
            header = lines.size() - 1;
        }
        groupEnd = header + 1;
    }
    lines.insert(groupEnd, lineFor(mimeType, ids));
    return textOf(lines);
}

QString WithoutId(const QString &text, const QString &id, const QStringList &groups)
{
    QStringList lines = linesOf(text);
    QString current;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isGroupLine(lines[i])) {
            current = groupName(lines[i]);
            continue;
        }
        if (!groups.contains(current))
            continue;
        const QString key = keyOf(lines[i]);
        if (key.isEmpty())
            continue;
        QStringList ids = idsOf(lines[i]);
        // removeAll returns how many copies went; zero leaves the line as it was.
        if (!ids.removeAll(id))
            continue;
        if (ids.isEmpty())
            lines.removeAt(i--);
        else
            lines[i] = lineFor(key, ids);
    }
    return textOf(lines);
}

} // namespace MimeAppsList
