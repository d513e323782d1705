#pragma once

#include "documents/imaging/FaxTiffReader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>

// The pages of a job on their way to a fax TIFF. A page is a page file (any picture the loader
// knows), or a page of the fax printer's TIFF that stays compressed there until the fax writer
// decodes it, so that a printed page is never stored uncompressed in between. A step that works
// on a page as a picture (a watermark) asks for its file, which is made once and from then on
// stands for the page.
class TPageList
{
public:
    // A page in a TIFF that can be read a strip at a time: the file, the page's number (from 0),
    // its kind and, for a JPEG colour page, where its strips are.
    struct TTiffPage
    {
        QString tiff;
        int page = 0;
        TFaxTiffReader::TRowKind kind = TFaxTiffReader::TRowKind::None;
        std::shared_ptr<const TFaxTiffReader::TJpegStrips> strips;
    };

    TPageList() = default;
    // Pages that are page files.
    TPageList(const QStringList &files); // NOLINT(google-explicit-constructor): page files are the usual pages
    TPageList(std::initializer_list<QString> files) : TPageList(QStringList(files)) {}

    void AppendFile(const QString &file);
    // A page still in its TIFF; `file` is the name its page file gets when one is asked for.
    void AppendTiffPage(const TTiffPage &page, const QString &file);
    // Page `index` of `other`.
    void Append(const TPageList &other, qsizetype index);

    qsizetype size() const { return m_pages.size(); }
    bool isEmpty() const { return m_pages.isEmpty(); }

    // The page as a page file: a page still in its TIFF is saved first (24-bit BMP). Empty when
    // that page cannot be decoded.
    QString File(qsizetype index) const;
    // Where a page without a page file is in its TIFF; false for every other page.
    bool InTiff(qsizetype index, TTiffPage &page) const;
    // Deletes the page's file, if it has one.
    void Remove(qsizetype index) const;

    // Saves the reader's current page, of any kind libtiff's RGBA interface reads, as a 24-bit BMP
    // file. False when the page cannot be decoded or the file not written.
    static bool SaveTiffPage(TFaxTiffReader &reader, const QString &file);

private:
    struct TPage
    {
        QString file;
        TTiffPage tiffPage; // no TIFF for a page file
    };
    QList<TPage> m_pages;
};
