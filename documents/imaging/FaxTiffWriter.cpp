/*
 * Writes a G4 fax TIFF page by page into a randomly named hidden file next to the target, through
 * TTiffFile. WritePage turns a 1-bit QImage into packed rows, WriteRows compresses them with
 * G4Encoder, and WriteRawG4Page tags the page and writes it as one strip and one directory. Commit
 * closes the file and renames it over the target; a writer destroyed before that deletes the
 * hidden file. Failures throw EImageError.
 */
#include "documents/imaging/FaxTiffWriter.h"

#include "documents/imaging/G4Encoder.h"
#include "documents/imaging/ImageError.h"
#include "documents/imaging/TIFFConversion.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <tiffio.h>

TFaxTiffWriter::TFaxTiffWriter(const QString &target) : m_target(target)
{
    const QFileInfo info(target);
    // Up to 16 random names are tried, each created as a new file only: a target /x/fax.tif gives
    // names such as /x/.fax.tif.1a2b3c.part.
    for (int attempt = 0; attempt < 16 && !m_file; ++attempt) {
        m_temp = info.absolutePath() + "/." + info.fileName() + "." +
                 QString::number(QRandomGenerator::global()->generate(), 16) + ".part";
        m_file = TTiffFile::CreateNew(m_temp);
        // If the folder itself is missing, the loop makes all 16 attempts before giving up.
        if (!m_file && QFile::exists(info.absolutePath()) && !QFile::exists(m_temp))
            break; // not a name clash: the folder refuses new files
    }
    if (!m_file)
        throw EImageError(QStringLiteral("Cannot create the fax file %1").arg(target).toStdString());
}

TFaxTiffWriter::~TFaxTiffWriter()
{
    // m_file is null only once Commit has released it, so an uncommitted file is closed first and
    // then deleted.
    if (m_file) {
        m_file.reset();
        QFile::remove(m_temp);
    }
}

void TFaxTiffWriter::fail(const QString &what)
{
    // The file's last error, when there is one, is appended in parentheses after what failed.
    const QString reason = m_file ? m_file->lastError() : QString();
    throw EImageError(QStringLiteral("Cannot write %1: %2%3")
                          .arg(m_target, what, reason.isEmpty() ? QString() : " (" + reason + ")")
                          .toStdString());
}

// Each page is a single strip as tall as the page, G4, min-is-white, with the first bit most
// significant, no G4 options and its resolution in inches. These are the tags
// TFaxTiffReader::RawG4Page accepts, so a written page can be taken over again without decoding.
void TFaxTiffWriter::setTags(TIFF *tif, int width, int height, double xResolution, double yResolution,
                             const QString &software, const QString &description)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(xResolution));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(yResolution));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (!software.isEmpty())
        TIFFSetField(tif, TIFFTAG_SOFTWARE, software.toUtf8().constData());
    if (!description.isEmpty())
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.toUtf8().constData());
}

void TFaxTiffWriter::WritePage(const QImage &page, double xResolution, double yResolution, const QString &software,
                               const QString &description)
{
    // Page numbers in messages count from 1: m_pages + 1 is the page now being written.
    if (page.depth() != 1 || page.isNull())
        fail(QStringLiteral("page %1 is not a black-and-white page").arg(m_pages + 1));
    // The conversion yields packed rows of (width + 7) / 8 bytes each, the form WriteRows takes.
    QByteArray buffer = TTIFFConversion::GetBitmapImageBuffer(page);
    WriteRows(buffer, page.width(), page.height(), xResolution, yResolution, software, description);
}

void TFaxTiffWriter::WriteRows(const QByteArray &rows, int width, int height, double xResolution, double yResolution,
                               const QString &software, const QString &description)
{
    // Rows that are missing or of no size come back empty and are reported here, rather than
    // written as an empty strip.
    const QByteArray data = CompressG4(rows, width, height);
    if (data.isEmpty())
        fail(QStringLiteral("page %1 has no complete rows").arg(m_pages + 1));
    WriteRawG4Page(data, width, height, xResolution, yResolution, software, description);
}

void TFaxTiffWriter::WriteRawG4Page(const QByteArray &data, int width, int height, double xResolution,
                                    double yResolution, const QString &software, const QString &description)
{
    // Tags go on the current directory, and TIFFWriteDirectory closes the page and starts the next
    // one, so pages appear in the order of the calls.
    setTags(m_file->handle(), width, height, xResolution, yResolution, software, description);
    // The data is copied because TIFFWriteRawStrip takes a non-const buffer.
    QByteArray copy = data;
    if (TIFFWriteRawStrip(m_file->handle(), 0, copy.data(), tmsize_t(copy.size())) < 0 ||
        !TIFFWriteDirectory(m_file->handle()))
        fail(QStringLiteral("page %1").arg(m_pages + 1));
    ++m_pages;
}

QByteArray TFaxTiffWriter::CompressG4(const QByteArray &rows, int width, int height)
{
    // 1728 dots by 2200 rows need 216 × 2200 = 475,200 bytes; any bytes beyond that are ignored.
    const qsizetype rowBytes = (qsizetype(width) + 7) / 8;
    if (width <= 0 || height <= 0 || rows.size() < rowBytes * height)
        return QByteArray();
    return G4Encoder::Encode(reinterpret_cast<const uchar *>(rows.constData()), rowBytes, width, height);
}

void TFaxTiffWriter::Commit()
{
    // An empty fax is refused, and the hidden file then stays until the destructor deletes it.
    if (m_pages == 0)
        fail(QStringLiteral("there are no pages"));
    // The pointer is released only after a successful Close, so a failed Close still leaves the
    // destructor to delete the hidden file.
    if (!m_file->Close())
        fail(QStringLiteral("the file cannot be completed"));
    m_file.reset();
    // rename() replaces an existing target in one step.
    if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0) {
        // The hidden file is removed here, because m_file is already released and the destructor
        // would no longer delete it.
        QFile::remove(m_temp);
        throw EImageError(QStringLiteral("Cannot replace %1").arg(m_target).toStdString());
    }
}
