#include "documents/imaging/PageList.h"

#include "documents/imaging/BitmapFile.h"
#include "documents/imaging/BmpStripWriter.h"
#include "documents/imaging/FaxTiffReader.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <tiffio.h>

namespace {

// The reader's current page, when it can be read a strip at a time, decoded into a 24-bit page
// file as ReadColourPage() and TBitmapFile::Save() would make it, without the whole picture in
// memory.
bool writeRowsPageFile(TFaxTiffReader &reader, const QString &name)
{
    int width = 0, height = 0, rowsPerStrip = 0;
    if (reader.RowKind(width, height, rowsPerStrip) == TFaxTiffReader::TRowKind::None || height > 65535)
        return false;
    // The resolution a new picture has, as the pages read through ReadColourPage() carry.
    static const QImage fresh(1, 1, QImage::Format_RGB888);
    TBmpStripWriter writer;
    return writer.Open(name, width, height, fresh.dotsPerMeterX(), fresh.dotsPerMeterY()) &&
           reader.ReadColourRows([&](int firstRow, int count, const uchar *rgb, qsizetype stride) {
               return writer.WriteRows(firstRow, count, rgb, stride);
           }) &&
           writer.Commit();
}

} // namespace

TPageList::TPageList(const QStringList &files)
{
    for (const QString &file : files)
        AppendFile(file);
}

void TPageList::AppendFile(const QString &file) { m_pages.append({file, {}}); }

void TPageList::AppendTiffPage(const TTiffPage &page, const QString &file) { m_pages.append({file, page}); }

void TPageList::Append(const TPageList &other, qsizetype index) { m_pages.append(other.m_pages.at(index)); }

QString TPageList::File(qsizetype index) const
{
    const TPage &page = m_pages.at(index);
    if (page.tiffPage.tiff.isEmpty() || QFileInfo::exists(page.file))
        return page.file;
    TFaxTiffReader reader;
    if (reader.Open(page.tiffPage.tiff) && reader.SetPage(page.tiffPage.page) && SaveTiffPage(reader, page.file))
        return page.file;
    return QString();
}

bool TPageList::InTiff(qsizetype index, TTiffPage &page) const
{
    const TPage &entry = m_pages.at(index);
    if (entry.tiffPage.tiff.isEmpty() || QFileInfo::exists(entry.file))
        return false;
    page = entry.tiffPage;
    return true;
}

void TPageList::Remove(qsizetype index) const { QFile::remove(m_pages.at(index).file); }

bool TPageList::SaveTiffPage(TFaxTiffReader &reader, const QString &file)
{
    // The printer's pages go strip by strip from the decoder into the page file.
    if (writeRowsPageFile(reader, file))
        return true;
    QImage picture;
    return reader.ReadColourPage(picture) && TBitmapFile::Save(picture, file);
}
