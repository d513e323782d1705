/*
 * Keeps the compose form's attachment entries apart from the widget that shows them. Each entry is
 * added, inserted or removed by index, and Sort reorders the whole list by the column ClickColumn
 * chose. The mark ties the methods together: TakeFileList clears it when the fax is stored, so
 * IsLocal turns false and MayDeleteFile, and through it FilesToRemove, no longer hands that file
 * out for deletion. The static helpers build the open dialog's "name|mask" filter and turn it into
 * name filters.
 */
#include "client/compose/AttachmentList.h"

#include "commons_clients/system/FileHelpers.h"
#include "commons_clients/texts/TextFormat.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// An empty folder stays empty rather than becoming "/", so the message entry keeps no folder.
QString withSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Any column past 3 sorts by the mark.
QString columnText(const TAttachmentEntry &e, int column)
{
    switch (column) {
    case 0:
        return e.caption;
    case 1:
        return e.sizeText;
    case 2:
        return e.typeName;
    case 3:
        return e.folder;
    default:
        return e.mark;
    }
}

} // namespace

bool TAttachmentList::IsSupportedAttachmentType(const QString &fileName, bool tiffSupport,
                                                const QStringList &extensions)
{
    // Only the part after the last dot counts: "report.tar.gz" is judged by "gz", and a name
    // without a dot is refused.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = fileName.mid(dot + 1);
    if (extension.compare(QLatin1String("rtf"), Qt::CaseInsensitive) == 0)
        return true;
    // With tiffSupport the server's extensions are not consulted at all: "a.pdf" is refused even
    // when "pdf" is listed.
    if (tiffSupport)
        return extension.compare(QLatin1String("tif"), Qt::CaseInsensitive) == 0;
    return extensions.contains(extension, Qt::CaseInsensitive);
}

QString TAttachmentList::SizeText(qint64 size)
{
    if (size >= 1024)
        return FormatText(QStringLiteral("%8.0n KB"), {double(size) / 1024});
    return FormatText(QStringLiteral("%8.0n Byte"), {double(size)});
}

QString TAttachmentList::OpenDialogFilter(const QStringList &extensions, const QString &allFilesText,
                                          const QString &allSupportedText)
{
    if (extensions.isEmpty())
        return QStringLiteral("%1 (*.*)|*.*").arg(allFilesText);
    // With {"pdf","doc"} and "All" this gives "All|*.pdf;*.doc;|(*.pdf)|*.pdf;|(*.doc)|*.doc;".
    // Empty extensions are skipped.
    QString all = allSupportedText + QLatin1Char('|');
    QString each;
    for (const QString &extension : extensions) {
        if (extension.isEmpty())
            continue;
        all += QStringLiteral("*.%1;").arg(extension);
        each += QStringLiteral("|(*.%1)|*.%1;").arg(extension);
    }
    return all + each;
}

QStringList TAttachmentList::DialogNameFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are read in name/mask pairs; a trailing name without a mask is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList masks = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &mask : masks)
            mask = mask.trimmed();
        // "*.*" means every file there, also one without a dot in its name
        for (QString &mask : masks)
            if (mask == QLatin1String("*.*"))
                mask = QStringLiteral("*");
        // The dialog shows the masks after the name itself; a name that shows them already (or only
        // them, as "(*.pdf)") keeps them once.
        const QString shown = QLatin1Char('(') + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
        QString name = parts.at(i).trimmed();
        // The masks as written, before "*.*" became "*", so "All files (*.*)|*.*" still loses its
        // repeated "(*.*)" and yields "All files (*)".
        const QString written = QLatin1Char('(') +
                                parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' ')) +
                                QLatin1Char(')');
        for (const QString &repeated : {shown, written})
            if (name.endsWith(repeated))
                name = name.chopped(repeated.size()).trimmed();
        // A name that was only its masks, such as "(*.pdf)", ends up empty and shows as "(*.pdf)"
        // alone.
        filters << (name.isEmpty() ? shown : name + QLatin1Char(' ') + shown);
    }
    return filters;
}

int TAttachmentList::IndexOfCaption(const QString &fileName) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).caption.compare(fileName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TAttachmentList::Add(const QString &path, bool local, bool createdHere)
{
    const QFileInfo info(path);
    // Entries are unique by file name alone, without case: the same name from another folder
    // returns the existing entry and is not added.
    const int existing = IndexOfCaption(info.fileName());
    if (existing >= 0)
        return existing;
    TAttachmentEntry entry;
    entry.caption = info.fileName();
    entry.sizeText = SizeText(GetFileSizeByName(path));
    entry.typeName = GetShellTypeName(path);
    entry.folder = withSlash(QDir::cleanPath(info.absolutePath()));
    entry.mark = local ? QStringLiteral("1") : QStringLiteral("0");
    entry.createdHere = createdHere;
    m_entries << entry;
    Sort();
    // Sort may have moved the new entry, so its index is looked up again.
    return IndexOfCaption(entry.caption);
}

void TAttachmentList::Insert(int index, const TAttachmentEntry &entry)
{
    // The index is clamped to the list's ends; Insert neither sorts nor checks for a duplicate
    // name.
    m_entries.insert(qBound(0, index, int(m_entries.size())), entry);
}

QList<TAttachmentEntry> TAttachmentList::Remove(QList<int> indexes)
{
    // Sorting and removing duplicates lets the loop take entries from the highest index down, so
    // each lower index still points at its entry. Prepending keeps the returned entries in
    // ascending index order, and indexes out of range are ignored.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    QList<TAttachmentEntry> removed;
    for (auto it = indexes.crbegin(); it != indexes.crend(); ++it)
        if (*it >= 0 && *it < m_entries.size())
            removed.prepend(m_entries.takeAt(*it));
    return removed;
}

void TAttachmentList::ClickColumn(int column)
{
    if (column == m_sortedColumn) {
        m_descending = !m_descending;
    } else {
        m_sortedColumn = column;
        m_descending = false;
    }
    Sort();
}

void TAttachmentList::Sort()
{
    const int column = m_sortedColumn;
    const bool descending = m_descending;
    if (column < 0)
        return;
    // A stable sort keeps entries with equal text in their previous order, also when descending,
    // because equal texts never compare as "before".
    std::stable_sort(
        m_entries.begin(), m_entries.end(), [column, descending](const TAttachmentEntry &a, const TAttachmentEntry &b) {
            const int c = QString::compare(columnText(a, column), columnText(b, column), Qt::CaseInsensitive);
            return descending ? c > 0 : c < 0;
        });
}

void TAttachmentList::RenameTypes()
{
    for (TAttachmentEntry &e : m_entries)
        if (!e.folder.isEmpty())
            e.typeName = GetShellTypeName(e.FullPath());
}

QStringList TAttachmentList::TakeFileList()
{
    QStringList files;
    for (TAttachmentEntry &e : m_entries)
        if (!e.folder.isEmpty()) {
            files << e.FullPath();
            e.mark.clear();
        }
    return files;
}

QStringList TAttachmentList::FileList() const
{
    QStringList files;
    for (const TAttachmentEntry &e : m_entries)
        if (!e.folder.isEmpty())
            files << e.FullPath();
    return files;
}

bool TAttachmentList::MayDeleteFile(const TAttachmentEntry &entry, const QString &workFolder)
{
    // An entry whose mark TakeFileList cleared is no longer local, so a stored file is never
    // deleted.
    if (!entry.createdHere || !entry.IsLocal() || entry.folder.isEmpty() || workFolder.isEmpty())
        return false;
    const QString work = QFileInfo(workFolder).canonicalFilePath();
    const QString file = QFileInfo(entry.FullPath()).canonicalFilePath();
    // canonicalFilePath is empty for a missing file or folder, so such an entry is kept. The slash
    // keeps "/tmp/work2/a.tif" from counting as inside "/tmp/work".
    return !work.isEmpty() && !file.isEmpty() && file.startsWith(withSlash(work));
}

QStringList TAttachmentList::FilesToRemove(const QString &workFolder) const
{
    QStringList files;
    for (const TAttachmentEntry &e : m_entries)
        if (MayDeleteFile(e, workFolder) && QFileInfo(e.FullPath()).isFile())
            files << e.FullPath();
    return files;
}
