#include "documents/imaging/TIFFConversion.h"

#include "commons_clients/imaging/BlackWhiteConversion.h"
#include "commons_clients/imaging/ConvertError.h"
#include "commons_clients/imaging/RowDitherer.h"
#include "documents/imaging/BitmapConversion.h"
#include "documents/imaging/BitmapFile.h"
#include "documents/imaging/BmpRowReader.h"
#include "documents/imaging/FaxTiffReader.h"
#include "documents/imaging/FaxTiffWriter.h"
#include "documents/imaging/ImageError.h"
#include "documents/imaging/JpegPageRowReader.h"
#include "documents/imaging/PageList.h"
#include "documents/imaging/TiffPageRowReader.h"
#include "platform/system/UsableCores.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <tiffio.h>
#include <vector>

namespace {

constexpr int kDefaultResolution = 200;
constexpr int kFitTolerance = 3;

// A fax page lying on its side: as tall as a fax page is wide.
bool liesOnItsSide(const QImage &page)
{
    return page.height() == TTIFFConversion::FaxWidth && page.width() != TTIFFConversion::FaxWidth;
}

// The page as the writer takes it: dithered as configured; a page still in colour afterwards (kind 0,
// or a conversion that failed) is reduced by a plain threshold, as a monochrome switch would.
QImage toFaxPage(QImage page, int ditheringType)
{
    if (ditheringType != 0) {
        try {
            TBlackWhiteConversion::Color2BW(page, ditheringType);
        } catch (const EConvertError &) {
            // the page is taken as loaded
        }
    }
    if (page.depth() != 1)
        page = page.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither | Qt::AvoidDither);
    return page;
}

// An upright 24-bit page dithered row by row as it is read, straight into the rows the G4 coder
// compresses (top row first, a set bit black): the pixels of loading it, Color2BW and
// GetBitmapImageBuffer, without the decoded picture in between. The reader (TBmpRowReader or
// TJpegPageRowReader) is open; false for a page lying on its side or one that could not be read.
template <typename TRowReader> bool ditheredRows(TRowReader &reader, int kind, QByteArray &rows, int &w, int &h)
{
    w = reader.Width();
    h = reader.Height();
    if (h == TTIFFConversion::FaxWidth && w != TTIFFConversion::FaxWidth)
        return false; // lies on its side: turned and saved the general way
    const qsizetype rowBytes = (w + 7) / 8;
    const uchar lastMask = uchar(0xff << ((8 - w % 8) % 8));
    rows = QByteArray(rowBytes * h, Qt::Uninitialized);
    auto dither = [&](const TRandomByte &random) {
        TRowDitherer ditherer(w, kind, random);
        // Row 0 is the bottom row; the G4 coder takes the top row first.
        const auto line = [&](int row) { return reinterpret_cast<uchar *>(rows.data()) + (h - 1 - row) * rowBytes; };
        int row = 0;
        static_assert(TRowDitherer::kBand <= TRowReader::kRowsKept);
        for (; row + TRowDitherer::kBand <= h; row += TRowDitherer::kBand) {
            const QRgb *pixels[TRowDitherer::kBand];
            uchar *lines[TRowDitherer::kBand];
            for (int k = 0; k < TRowDitherer::kBand; ++k) {
                pixels[k] = reader.BottomUpRow(row + k);
                lines[k] = line(row + k);
            }
            ditherer.DitherBand(pixels, lines);
        }
        for (; row + 1 < h; row += 2)
            ditherer.DitherRows(reader.BottomUpRow(row), reader.BottomUpRow(row + 1), line(row), line(row + 1));
        if (row < h)
            ditherer.DitherRow(reader.BottomUpRow(row), line(row));
        uchar *bytes = reinterpret_cast<uchar *>(rows.data());
        for (qsizetype i = 0; i < rows.size(); ++i)
            bytes[i] = uchar(~bytes[i]);
        for (row = 0; row < h; ++row)
            line(row)[rowBytes - 1] &= lastMask;
    };
    if (kind == 2 || kind == 8)
        TBlackWhiteConversion::UseProcessRandom(dither);
    else
        dither([] { return 0; });
    return !reader.Failed();
}

// Kinds that leave a page of only black and white as it is: none draws random thresholds, and
// black (luminance 0) and white (255) fall on their own sides of every threshold without error.
bool keepsBlackAndWhite(int kind) { return kind != 2 && kind != 8; }

// A black-and-white printer page at the fax size as the fax takes it, without dithering: its
// strips decoded one after the other into the rows the G4 coder compresses.
bool bitmapRows(const TPageList::TTiffPage &printed, QByteArray &rows, int &w, int &h)
{
    TFaxTiffReader reader;
    int rowsPerStrip = 0;
    if (!reader.Open(printed.tiff) || !reader.SetPage(printed.page) ||
        reader.RowKind(w, h, rowsPerStrip) != TFaxTiffReader::TRowKind::Bitmap)
        return false;
    const qsizetype rowBytes = (w + 7) / 8;
    rows = QByteArray(rowBytes * h, Qt::Uninitialized);
    auto *bytes = reinterpret_cast<uchar *>(rows.data());
    for (int row = 0, strip = 0; row < h; row += rowsPerStrip, ++strip)
        if (!reader.ReadSampleStrip(strip, bytes + rowBytes * row))
            return false;
    const uchar lastMask = uchar(0xff << ((8 - w % 8) % 8));
    for (int row = 0; row < h; ++row)
        bytes[rowBytes * row + rowBytes - 1] &= lastMask;
    return true;
}

// A page of the list dithered as it is read (see ditheredRows), from its page file when that is
// an uncompressed 24-bit BMP or from the printer's TIFF when it is still there; false for every
// other page and for the dithering kind 0, except black-and-white printer pages, which every
// kind but the random ones leaves as they are.
bool ditheredPage(const TPageList &pages, int index, int kind, QByteArray &rows, int &w, int &h)
{
    if (kind < 0 || kind > 8)
        return false;
    TPageList::TTiffPage printed;
    if (pages.InTiff(index, printed)) {
        if (printed.kind == TFaxTiffReader::TRowKind::Bitmap && keepsBlackAndWhite(kind))
            return bitmapRows(printed, rows, w, h);
        if (kind == 0)
            return false;
        if (printed.kind == TFaxTiffReader::TRowKind::JpegColour) {
            TJpegPageRowReader reader;
            return reader.Open(printed.tiff, *printed.strips) && ditheredRows(reader, kind, rows, w, h);
        }
        TTiffPageRowReader reader;
        return reader.Open(printed.tiff, printed.page) && ditheredRows(reader, kind, rows, w, h);
    }
    if (kind == 0)
        return false;
    TBmpRowReader reader;
    return reader.Open(pages.File(index)) && ditheredRows(reader, kind, rows, w, h);
}

// An upright page drawn at the size of the fax page, told from its size alone.
bool fitsTheFaxPage(int width, int height, int targetWidth, int targetHeight, bool isLowResolution)
{
    return width == targetWidth && qint64(height) * (isLowResolution ? 2 : 1) >= width &&
           std::abs(height - targetHeight) <= kFitTolerance;
}

// A page of ConvertFaxBMPToTIFF: compressed on a worker, or left to the general way.
struct TCompressedPage
{
    QByteArray g4; // empty: the page goes the general way
    int width = 0;
    int height = 0;
};

// Runs work(index) for every index below count on as many threads as there are cores, at most
// one a page, this thread among them. The work must not throw.
void sideBySide(int count, const std::function<void(int)> &work)
{
    std::atomic<int> next{0};
    const auto run = [&] {
        for (int index = next++; index < count; index = next++)
            work(index);
    };
    const int workers = std::clamp(UsableCores::Count(), 1, std::max(count, 1));
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w)
        threads.emplace_back(run);
    run();
    for (std::thread &thread : threads)
        thread.join();
}

QImage newMonoPage(int width, int height)
{
    QImage page(width, height, QImage::Format_Mono);
    page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    page.fill(1);
    return page;
}

// Nearest-neighbour resampling of a page read from a fax file (Format_Mono, index 1 white).
QImage resampleMono(const QImage &src, int width, int height)
{
    QImage dst = newMonoPage(width, height);
    const int sw = src.width(), sh = src.height();
    std::vector<int> fromX(width);
    for (int x = 0; x < width; ++x)
        fromX[x] = std::min(sw - 1, int(qint64(x) * sw / width));
    for (int y = 0; y < height; ++y) {
        const int sy = std::min(sh - 1, int(qint64(y) * sh / height));
        const uchar *in = src.constScanLine(sy);
        uchar *out = dst.scanLine(y);
        if (width == sw) {
            std::memcpy(out, in, size_t((sw + 7) / 8));
            continue;
        }
        std::memset(out, 0, size_t((width + 7) / 8));
        for (int x = 0; x < width; ++x)
            if ((in[fromX[x] >> 3] >> (7 - (fromX[x] & 7))) & 1)
                out[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    return dst;
}

// Adds white rows below a page shorter than minHeight.
QImage raisedPage(const QImage &page, int minHeight)
{
    if (page.height() >= minHeight)
        return page;
    QImage tall = newMonoPage(page.width(), minHeight);
    const size_t rowBytes = size_t((page.width() + 7) / 8);
    for (int y = 0; y < page.height(); ++y)
        std::memcpy(tall.scanLine(y), page.constScanLine(y), rowBytes);
    return tall;
}

void writeUpright(TFaxTiffWriter &writer, QImage page, double xRes, double yRes)
{
    if (liesOnItsSide(page))
        TBitmapConversion::RotateBitmap90DegreesClockwise(page);
    writer.WritePage(page, xRes, yRes);
}

int resolutionOr(int value, int fallback) { return value > 0 ? value : fallback; }

// Reads every page of a fax file and writes it again through change at the given resolutions.
template <typename Change> void rewriteFaxFile(const QString &name, double xRes, double yRes, Change change)
{
    TFaxTiffReader reader;
    if (!reader.Open(name) || reader.PageCount() <= 0)
        throw EImageError(QStringLiteral("Cannot read the fax file %1").arg(name).toStdString());
    TFaxTiffWriter writer(name);
    do {
        QImage page;
        if (!reader.ReadPage(page))
            throw EImageError(QStringLiteral("%1: %2").arg(name, reader.lastError()).toStdString());
        writeUpright(writer, change(page), xRes, yRes);
    } while (reader.NextPage());
    writer.Commit();
}

int readResolution(const QString &name, int tag)
{
    auto file = TTiffFile::OpenRead(name);
    float value = 0;
    if (!file || !TIFFGetField(file->handle(), uint32_t(tag), &value) || !std::isfinite(value) ||
        std::fabs(value) > 1e6f)
        return -1;
    return qRound(value);
}

QString pageFileName(const QString &folder, const QString &prefix, int number)
{
    return QDir(folder).filePath(prefix + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')) + ".bmp");
}

// A page of the given size holding the picture at its top left, the rest white.
QImage fittedWidth(const QImage &page, int width)
{
    QImage out(width, page.height(), QImage::Format_RGB888);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, page);
    painter.end();
    return out;
}

} // namespace

// ---- page pixels ----

QByteArray TTIFFConversion::GetBitmapImageBuffer(const QImage &bitmap)
{
    QImage page = bitmap.format() == QImage::Format_MonoLSB ? bitmap.convertToFormat(QImage::Format_Mono) : bitmap;
    if (page.depth() != 1)
        return QByteArray();
    const int w = page.width(), h = page.height();
    const int rowBytes = (w + 7) / 8;
    // A set bit of the result is black: invert when index 1 is the lighter colour.
    const QList<QRgb> colours = page.colorTable();
    const bool invert = colours.size() < 2 || qGray(colours[1]) >= qGray(colours[0]);
    const uchar lastMask = uchar(0xff << ((8 - w % 8) % 8));
    QByteArray buffer(qsizetype(rowBytes) * h, Qt::Uninitialized);
    for (int y = 0; y < h; ++y) {
        const uchar *in = page.constScanLine(y);
        uchar *out = reinterpret_cast<uchar *>(buffer.data()) + qsizetype(y) * rowBytes;
        if (invert)
            for (int i = 0; i < rowBytes; ++i)
                out[i] = uchar(~in[i]);
        else
            std::memcpy(out, in, size_t(rowBytes));
        out[rowBytes - 1] &= lastMask;
    }
    return buffer;
}

QImage TTIFFConversion::SetImageBuffer(const QByteArray &imgbuffer, int width, int height, int rowLength,
                                       bool setBitIsBlack)
{
    const int rowBytes = (width + 7) / 8;
    if (width <= 0 || height <= 0 || rowLength < rowBytes || imgbuffer.size() < qsizetype(rowLength) * height)
        return QImage();
    QImage page(width, height, QImage::Format_Mono);
    page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < height; ++y) {
        const uchar *in = reinterpret_cast<const uchar *>(imgbuffer.constData()) + qsizetype(y) * rowLength;
        uchar *out = page.scanLine(y);
        if (setBitIsBlack)
            for (int i = 0; i < rowBytes; ++i)
                out[i] = uchar(~in[i]);
        else
            std::memcpy(out, in, size_t(rowBytes));
    }
    return page;
}

// ---- writing and reading ----

bool TTIFFConversion::DitherGreyPage(const uchar *grey, int width, int height, int ditheringType, QByteArray &rows)
{
    // Kind 0 reduces such a page the general way; the random kinds dither black and white again.
    if (ditheringType < 1 || ditheringType > 8 || !keepsBlackAndWhite(ditheringType) || width <= 0 || height <= 0)
        return false;
    TTiffPageRowReader reader;
    reader.OpenGrey(grey, width, height);
    int w = 0, h = 0;
    return ditheredRows(reader, ditheringType, rows, w, h);
}

int TTIFFConversion::ConvertFaxBMPToTIFF(const TPageList &bmpFiles, const QString &tiffFilename, int ditheringType,
                                         int yResolution, int xResolution, const QString &software,
                                         const QString &description)
{
    TFaxTiffWriter writer(tiffFilename);
    const int count = int(bmpFiles.size());
    std::vector<TCompressedPage> pages(static_cast<size_t>(count));
    const auto compress = [&](int index) {
        TCompressedPage &page = pages[size_t(index)];
        try {
            QByteArray rows;
            if (ditheredPage(bmpFiles, index, ditheringType, rows, page.width, page.height))
                page.g4 = TFaxTiffWriter::CompressG4(rows, page.width, page.height);
        } catch (const std::exception &) {
            page.g4.clear(); // out of memory: the general way reports it
        }
    };
    // Upright 24-bit pages are dithered and compressed side by side, then written in order; the
    // random kinds draw from one sequence, so their pages are done one after the other.
    const bool oneByOne = ditheringType == 2 || ditheringType == 8;
    if (!oneByOne)
        sideBySide(count, compress);
    for (int index = 0; index < count; ++index) {
        if (oneByOne)
            compress(index);
        const TCompressedPage &page = pages[size_t(index)];
        if (!page.g4.isEmpty()) {
            writer.WriteRawG4Page(page.g4, page.width, page.height, xResolution, yResolution, software, description);
            continue;
        }
        TPageList::TTiffPage where;
        const bool printed = bmpFiles.InTiff(index, where);
        const QString name = bmpFiles.File(index);
        // A printed page that cannot be decoded is left out, as the printer's pages always were.
        if (printed && name.isEmpty())
            continue;
        QImage image = TBitmapFile::Load(name);
        if (image.isNull())
            throw EImageError(QStringLiteral("Cannot load the page %1").arg(name).toStdString());
        if (liesOnItsSide(image)) {
            TBitmapConversion::RotateBitmap90DegreesClockwise(image);
            TBitmapFile::Save(image, name); // the turned page replaces its file; a failure does not matter
        }
        writer.WritePage(toFaxPage(image, ditheringType), xResolution, yResolution, software, description);
    }
    writer.Commit();
    return 1;
}

int TTIFFConversion::ConvertFaxTIFFToBMP(const QString &TIFFFilename, const QString &BMPDir, const QString &BMPPrefix)
{
    QDir().mkpath(BMPDir);
    TFaxTiffReader reader;
    if (!reader.Open(TIFFFilename))
        return -1;
    int number = 1;
    do {
        QImage page;
        if (!reader.ReadPage(page) || !TBitmapFile::Save(page, pageFileName(BMPDir, BMPPrefix, number)))
            return -1;
        ++number;
    } while (reader.NextPage());
    return 1;
}

QImage TTIFFConversion::GetFaxTIFFAsBitmap(const QString &TIFFFilename, int PageNr)
{
    TFaxTiffReader reader;
    QImage page;
    if (PageNr < 1 || !reader.Open(TIFFFilename) || !reader.SetPage(PageNr - 1) || !reader.ReadPage(page))
        return QImage();
    return page;
}

int TTIFFConversion::GetTIFFResX(const QString &TIFFFilename)
{
    return readResolution(TIFFFilename, TIFFTAG_XRESOLUTION);
}

int TTIFFConversion::GetTIFFResY(const QString &TIFFFilename)
{
    return readResolution(TIFFFilename, TIFFTAG_YRESOLUTION);
}

int TTIFFConversion::GetTIFFMaxLength(const QString &TIFFFilename)
{
    auto file = TTiffFile::OpenRead(TIFFFilename);
    if (!file)
        return -1;
    int longest = -1;
    do {
        uint32_t length = 0;
        if (!TIFFGetField(file->handle(), TIFFTAG_IMAGELENGTH, &length) || length > uint32_t(INT_MAX))
            return -1;
        longest = std::max(longest, int(length));
    } while (TIFFReadDirectory(file->handle()));
    return longest;
}

int TTIFFConversion::GetTIFFPageCount(const QString &TIFFFilename)
{
    auto file = TTiffFile::OpenRead(TIFFFilename);
    return file ? int(TIFFNumberOfDirectories(file->handle())) : -1;
}

int TTIFFConversion::MergeTIFFFiles(const QStringList &TIFFFileList, const QString &MergedTIFFFilename)
{
    if (TIFFFileList.isEmpty())
        return -1;
    try {
        const int resX = resolutionOr(GetTIFFResX(TIFFFileList.first()), kDefaultResolution);
        const int resY = resolutionOr(GetTIFFResY(TIFFFileList.first()), kDefaultResolution);
        TFaxTiffWriter writer(MergedTIFFFilename);
        for (const QString &name : TIFFFileList) {
            TFaxTiffReader reader;
            if (!reader.Open(name) || reader.PageCount() <= 0)
                return -1;
            do {
                // A page without resolution tags is taken at the target's.
                const double pageX = reader.XResolution() > 0 ? reader.XResolution() : resX;
                const double pageY = reader.YResolution() > 0 ? reader.YResolution() : resY;
                const bool sameResolution = std::fabs(pageX - resX) < 0.5 && std::fabs(pageY - resY) < 0.5;
                QByteArray raw;
                int width = 0, height = 0;
                if (sameResolution && reader.RawG4Page(raw, width, height) &&
                    !(height == FaxWidth && width != FaxWidth)) {
                    writer.WriteRawG4Page(raw, width, height, resX, resY);
                    continue;
                }
                QImage page;
                if (!reader.ReadPage(page))
                    return -1;
                if (!sameResolution)
                    page = resampleMono(page, std::max(1, qRound(page.width() * resX / pageX)),
                                        std::max(1, qRound(page.height() * resY / pageY)));
                writeUpright(writer, page, resX, resY);
            } while (reader.NextPage());
        }
        writer.Commit();
        return 1;
    } catch (const std::exception &) {
        return -1;
    }
}

int TTIFFConversion::SetTIFFRes(const QString &TIFFFilename, int ResX, int ResY)
{
    rewriteFaxFile(TIFFFilename, ResX, ResY, [](const QImage &page) { return page; });
    return 0;
}

int TTIFFConversion::SetMinHeight(const QString &TIFFFilename, int MinHeight)
{
    const int shortest = [&] {
        auto file = TTiffFile::OpenRead(TIFFFilename);
        if (!file)
            throw EImageError(QStringLiteral("Cannot read the fax file %1").arg(TIFFFilename).toStdString());
        int least = INT_MAX;
        do {
            uint32_t length = 0;
            TIFFGetField(file->handle(), TIFFTAG_IMAGELENGTH, &length);
            least = int(std::min<qint64>(least, length));
        } while (TIFFReadDirectory(file->handle()));
        return least;
    }();
    if (shortest >= MinHeight)
        return 0;
    const int resX = resolutionOr(GetTIFFResX(TIFFFilename), kDefaultResolution);
    const int resY = resolutionOr(GetTIFFResY(TIFFFilename), kDefaultResolution);
    rewriteFaxFile(TIFFFilename, resX, resY, [MinHeight](const QImage &page) { return raisedPage(page, MinHeight); });
    return 0;
}

QString TTIFFConversion::CopyAsTempFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    const QString base =
        info.suffix().isEmpty() ? info.absoluteFilePath() : info.absoluteFilePath().chopped(suffix.size());
    for (int n = 1; n < 100000; ++n) {
        const QString candidate = base + "~" + QString::number(n) + suffix;
        if (QFileInfo::exists(candidate))
            continue;
        return QFile::copy(fileName, candidate) ? candidate : QString();
    }
    return QString();
}

void TTIFFConversion::RotateBMP(const QString &bmpFilename, bool AutoRotate)
{
    QImage page = TBitmapFile::Load(bmpFilename);
    if (page.isNull() || (AutoRotate && !liesOnItsSide(page)))
        return;
    TBitmapConversion::RotateBitmap90DegreesClockwise(page);
    TBitmapFile::Save(page, bmpFilename);
}

// ---- printer pages ----

namespace {

// The pages of a printer TIFF: pages that can be read a strip at a time and that `keep` takes by
// their size stay in the TIFF, the others become 24-bit page files beside it (1.bmp, 2.bmp, ...),
// decoded and written side by side. A page that cannot be decoded or saved is left out; the pages
// around it stay.
TPageList printerPages(const QString &tiffFileName, const std::function<bool(int, int)> &keep)
{
    TPageList pages;
    TFaxTiffReader first;
    if (tiffFileName.isEmpty() || !first.Open(tiffFileName))
        return pages;
    const QString folder = QFileInfo(tiffFileName).absolutePath();
    const auto pageName = [&](int index) { return QDir(folder).filePath(QString::number(index + 1) + ".bmp"); };

    // One walk through the directories finds every page and where the strips of those that stay are.
    std::vector<TPageList::TTiffPage> inTiff; // no TIFF for a page that becomes a file
    do {
        TPageList::TTiffPage page{tiffFileName, int(inTiff.size()), TFaxTiffReader::TRowKind::None, nullptr};
        int width = 0, height = 0, rowsPerStrip = 0;
        const TFaxTiffReader::TRowKind kind = first.RowKind(width, height, rowsPerStrip);
        if (kind == TFaxTiffReader::TRowKind::JpegColour) {
            auto strips = std::make_shared<TFaxTiffReader::TJpegStrips>();
            if (first.JpegColourStrips(*strips))
                page.strips = std::move(strips);
        }
        const bool readable =
            kind != TFaxTiffReader::TRowKind::None && (kind != TFaxTiffReader::TRowKind::JpegColour || page.strips);
        if (readable && height <= 65535 && keep(width, height))
            page.kind = kind;
        else
            page.tiff.clear();
        inTiff.push_back(page);
    } while (first.NextPage());
    const int count = int(inTiff.size());
    std::vector<char> written(size_t(count), 0);
    sideBySide(count, [&](int index) {
        if (!inTiff[size_t(index)].tiff.isEmpty())
            return;
        try {
            TFaxTiffReader reader;
            written[size_t(index)] =
                reader.Open(tiffFileName) && reader.SetPage(index) && TPageList::SaveTiffPage(reader, pageName(index));
        } catch (const std::exception &) {
            // Out of memory for this page: it is left out like an unreadable one.
        }
    });
    for (int index = 0; index < count; ++index) {
        if (!inTiff[size_t(index)].tiff.isEmpty())
            pages.AppendTiffPage(inTiff[size_t(index)], pageName(index));
        else if (written[size_t(index)])
            pages.AppendFile(pageName(index));
    }
    return pages;
}

} // namespace

int TTIFFConversion::ConvertTIFFJpegToBMPFiles(const QString &tiffFileName, QStringList &bmpFileList)
{
    if (tiffFileName.isEmpty())
        return -1;
    bmpFileList.clear();
    const TPageList pages = printerPages(tiffFileName, [](int, int) { return false; });
    for (qsizetype index = 0; index < pages.size(); ++index)
        bmpFileList.append(pages.File(index));
    return int(bmpFileList.size());
}

TPageList TTIFFConversion::PrinterPagesForFax(const QString &tiffFileName, double yResolution, double xResolution,
                                              double width, double height, bool isLowResolution)
{
    const int targetWidth = qRound(width * xResolution);
    const int targetHeight = qRound(height * yResolution);
    TPageList pages = printerPages(
        tiffFileName, [&](int w, int h) { return fitsTheFaxPage(w, h, targetWidth, targetHeight, isLowResolution); });
    QStringList files;
    TPageList::TTiffPage printed;
    for (qsizetype index = 0; index < pages.size(); ++index)
        if (!pages.InTiff(index, printed))
            files << pages.File(index);
    PrepareBmpListFax(files, yResolution, xResolution, width, height, isLowResolution);
    return pages;
}

bool TTIFFConversion::PrepareBmpListFax(const QStringList &bmpList, double yResolution, double xResolution,
                                        double width, double height, bool isLowResolution)
{
    const int targetWidth = qRound(width * xResolution);
    const int targetHeight = qRound(height * yResolution);
    for (const QString &name : bmpList) {
        // An upright page drawn at the fax size is left as it is, known from its header alone.
        if (TBmpRowReader header; header.Open(name) && fitsTheFaxPage(header.Width(), header.Height(), targetWidth,
                                                                      targetHeight, isLowResolution))
            continue;
        QImage page = TBitmapFile::Load(name);
        if (page.isNull())
            return false;
        if (qint64(page.height()) * (isLowResolution ? 2 : 1) < page.width())
            TBitmapConversion::RotateBitmap90DegreesClockwise(page);
        if (std::abs(page.width() - targetWidth) <= kFitTolerance &&
            std::abs(page.height() - targetHeight) <= kFitTolerance) {
            // Close enough to leave the picture alone, but the fax server needs the exact width.
            if (page.width() != targetWidth && !TBitmapFile::Save(fittedWidth(page, targetWidth), name))
                return false;
            continue;
        }
        const QImage stretched =
            page.convertToFormat(QImage::Format_RGB888)
                .scaled(targetWidth, targetHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (stretched.isNull() || !TBitmapFile::Save(stretched, name))
            return false;
    }
    return true;
}

// ---- watermarks ----

bool TTIFFConversion::Alpha_Blend(QImage &Src, const QImage &Watermark, int X, int Y, int Alpha,
                                  bool watermarkTransparent)
{
    if (Src.format() != QImage::Format_RGB888 || Watermark.format() != QImage::Format_RGB888)
        throw EConvertError("Bitmaps must be 24 bit");
    int table[511];
    for (int d = -255; d <= 255; ++d)
        table[d + 255] = (Alpha * d) >> 8;
    const QRect area = Src.rect().intersected(QRect(X, Y, Watermark.width(), Watermark.height()));
    if (area.isEmpty())
        return false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        uchar *page = Src.scanLine(y);
        const uchar *mark = Watermark.constScanLine(y - area.top());
        for (int x = area.left(); x <= area.right(); ++x) {
            const uchar *m = mark + 3 * (x - area.left());
            if (watermarkTransparent && m[0] == 255 && m[1] == 255 && m[2] == 255)
                continue;
            uchar *p = page + 3 * x;
            for (int c = 0; c < 3; ++c)
                p[c] = uchar(table[p[c] - m[c] + 255] + m[c]);
        }
    }
    return true;
}

bool TTIFFConversion::AddWaterMark(const QString &SourceBMPFilename, const QString &WMFilename,
                                   const QString &DestBMPFilename)
{
    try {
        QImage page = TBitmapFile::Load(SourceBMPFilename);
        if (page.isNull())
            return false;
        const QString extension = QFileInfo(WMFilename).suffix().toUpper();
        QImage mark;
        if (extension == "JPG")
            mark = QImage(WMFilename, "JPG");
        else if (extension == "TIF" || extension == "TIFF")
            mark = GetFaxTIFFAsBitmap(WMFilename, 1);
        else
            mark = TBitmapFile::Load(WMFilename);
        if (mark.isNull())
            return false;
        page = page.convertToFormat(QImage::Format_RGB888);
        mark = mark.convertToFormat(QImage::Format_RGB888);
        if (!Alpha_Blend(page, mark, 0, 0, 0))
            return false;
        return TBitmapFile::Save(page, DestBMPFilename.isEmpty() ? SourceBMPFilename : DestBMPFilename);
    } catch (const std::exception &) {
        return false;
    }
}
