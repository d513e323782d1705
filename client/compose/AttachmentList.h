#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One document of the compose form's attachment list.
struct TAttachmentEntry
{
    QString caption;  // file name without folder
    QString sizeText; // see TAttachmentList::SizeText
    QString typeName;
    QString folder; // with trailing separator; empty for the entry that stands for the message itself
    QString mark;   // "1": a file of this computer added in the form; "0" or empty: part of the stored message
    // The form made this file (captured pages of a printed document) and may delete it. A file
    // the user chose is never deleted, whoever converts documents.
    bool createdHere = false;
    // The entry has its four sub items (the message entry of a sent fax has them too).
    bool complete = true;

    QString FullPath() const { return folder + caption; }
    bool IsLocal() const { return mark == QLatin1String("1"); }
};

// The compose form's documents without the widget that shows them: which files are accepted,
// their texts, one entry per file name, sorting, the files stored with the fax and the files the
// form removes when it closes.
class TAttachmentList
{
public:
    // The extension (after the last ".") without case: "tif" when the client converts (tiffSupport),
    // "rtf" always, else one of the server's extensions.
    static bool IsSupportedAttachmentType(const QString &fileName, bool tiffSupport, const QStringList &extensions);
    // "%8.0n KB" of size / 1024 from 1024 bytes on, else "%8.0n Byte".
    static QString SizeText(qint64 size);
    // The open dialog's filter in "name|mask|name|mask" form: all files without extensions, else
    // all supported extensions first, then one entry per extension.
    static QString OpenDialogFilter(const QStringList &extensions, const QString &allFilesText,
                                    const QString &allSupportedText);
    // "name|mask|..." as file-dialog name filters ("name (mask mask)").
    static QStringList DialogNameFilters(const QString &filter);

    const QList<TAttachmentEntry> &Entries() const { return m_entries; }
    int Count() const { return int(m_entries.size()); }
    const TAttachmentEntry &At(int index) const { return m_entries.at(index); }
    void Clear() { m_entries.clear(); }

    // Index of the entry with this file name (without case), or -1.
    int IndexOfCaption(const QString &fileName) const;
    // Lists an existing file; an entry of the same file name is kept as it was. Its index.
    int Add(const QString &path, bool local, bool createdHere);
    void Insert(int index, const TAttachmentEntry &entry);
    // Removes the entries (any order, duplicates allowed) and returns them.
    QList<TAttachmentEntry> Remove(QList<int> indexes);

    // A click on a column header: the same column reverses the direction, another sorts ascending.
    // Until the first click the entries keep the order they were added in, which is the page order.
    void ClickColumn(int column);
    void Sort();
    // Type names again from the files, in the language chosen for the program.
    void RenameTypes();
    int SortedColumn() const { return m_sortedColumn; }
    bool Descending() const { return m_descending; }

    // The full paths of every entry with a folder, for storing the fax; those entries then count
    // as part of the stored message.
    QStringList TakeFileList();
    // The full paths of every entry with a folder.
    QStringList FileList() const;
    // Files this form made that still exist inside the work folder: removed when the form closes.
    QStringList FilesToRemove(const QString &workFolder) const;
    // Whether removing the entry may delete its file: made here, not yet stored with a message,
    // and inside the work folder.
    static bool MayDeleteFile(const TAttachmentEntry &entry, const QString &workFolder);

private:
    QList<TAttachmentEntry> m_entries;
    int m_sortedColumn = -1; // none: the order of adding
    bool m_descending = false;
};
