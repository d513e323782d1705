// Merging 100 G4 fax pages, against a plain libtiff copy of the compressed strips of the same files
// (the same work: no page is decoded or encoded again).
#include "documents/imaging/FaxTiffWriter.h"
#include "documents/imaging/TIFFConversion.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <tiffio.h>
#include <vector>

namespace {

// Builds a 1728-pixel-wide mono page on white (colour index 1 is white, 0 black), with rows of 14
// blocks of random black pixels; the same seed always gives the same page.
QImage faxPage(int height, int seed)
{
    QImage page(1728, height, QImage::Format_Mono);
    page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    page.fill(1);
    // Multiplying the seed spreads neighbouring seeds apart before the linear congruential
    // generator in next() takes over.
    quint32 state = quint32(seed) * 2654435761u + 1;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    // One text line per 40 rows of height: 2200 rows gives 55 lines, each 14 rows tall at a pitch
    // of 36, so the last starts at row 2004.
    for (int line = 0; line < height / 40; ++line)
        for (int word = 0; word < 14; ++word) {
            // Each block starts 100 + word * 110 plus 0 to 19 pixels in and is 40 to 89 wide. The
            // inner loops clip it at x 1650 and at the page height, and the top four bits of
            // next() blacken a pixel when below 9, about 9 pixels in 16.
            const int left = 100 + word * 110 + int(next() % 20), width = 40 + int(next() % 50);
            for (int y = 60 + line * 36; y < std::min(height, 74 + line * 36); ++y)
                for (int x = left; x < std::min(1650, left + width); ++x)
                    if ((next() >> 28) < 9)
                        page.setPixel(x, y, 0);
        }
    return page;
}

// Writes `files` fax TIFFs of `pagesEach` pages each. Pages are 2200 rows at 196 dpi, otherwise
// 1100, and seed f * 100 + p keeps pages distinct while pagesEach stays at 100 or below.
QStringList writeFiles(const QTemporaryDir &dir, const QString &prefix, int files, int pagesEach, int yRes)
{
    QStringList names;
    for (int f = 0; f < files; ++f) {
        names << dir.filePath(QString("%1%2.tif").arg(prefix).arg(f));
        TFaxTiffWriter writer(names.last());
        for (int p = 0; p < pagesEach; ++p)
            writer.WritePage(faxPage(yRes == 196 ? 2200 : 1100, f * 100 + p), 204, yRes);
        writer.Commit();
    }
    return names;
}

// Runs `work` `runs` times and returns the middle time after sorting: index 3 of 7, the upper
// middle for an even count. `runs` must be at least 1, or the empty vector is indexed.
double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The plain program: every page's tags and its one compressed strip copied as they are.
bool copyStrips(const QStringList &sources, const QString &target)
{
    // Handles each page as one strip of `height` rows, so only strip 0 and its byte count are
    // copied.
    TIFF *out = TIFFOpen(QFile::encodeName(target).constData(), "w");
    if (!out)
        return false;
    bool ok = true;
    std::vector<char> strip;
    for (const QString &name : sources) {
        TIFF *in = TIFFOpen(QFile::encodeName(name).constData(), "r");
        if (!in) {
            ok = false;
            break;
        }
        do {
            uint32_t width = 0, height = 0;
            float xRes = 0, yRes = 0;
            TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
            TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
            TIFFGetField(in, TIFFTAG_XRESOLUTION, &xRes);
            TIFFGetField(in, TIFFTAG_YRESOLUTION, &yRes);
            TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
            TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
            TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
            TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
            TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
            TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
            TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(out, TIFFTAG_XRESOLUTION, xRes);
            TIFFSetField(out, TIFFTAG_YRESOLUTION, yRes);
            TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            const uint64_t *sizes = nullptr;
            TIFFGetField(in, TIFFTAG_STRIPBYTECOUNTS, &sizes);
            // StripByteCounts is read as 64-bit counts; without them the strip is empty and ok
            // turns false below.
            strip.resize(sizes ? size_t(sizes[0]) : 0);
            // The && chain stops at the first failing step, and ok then ends both the page loop
            // and the file loop.
            ok = sizes && TIFFReadRawStrip(in, 0, strip.data(), tmsize_t(strip.size())) >= 0 &&
                 TIFFWriteRawStrip(out, 0, strip.data(), tmsize_t(strip.size())) >= 0 && TIFFWriteDirectory(out);
        } while (ok && TIFFReadDirectory(in));
        TIFFClose(in);
        if (!ok)
            break;
    }
    TIFFClose(out);
    return ok;
}

void report(const char *what, int pages, double ms)
{
    // Throughput is pages * 1000 / ms: 100 pages in 250 ms prints 400 pages/s.
    std::printf("%-52s %8.1f ms, %8.0f pages/s\n", what, ms, pages * 1000.0 / ms);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QStringList fine = writeFiles(dir, "fine", 10, 10, 196);
    const QString merged = dir.filePath("merged.tif");
    const QString copied = dir.filePath("copied.tif");

    bool ok = true;
    // ok only ever turns false across the seven runs, and each run overwrites merged.tif. The page
    // count check below therefore sees only the last run's output.
    const double ours = medianMs(7, [&] { ok = TTIFFConversion::MergeTIFFFiles(fine, merged) == 1 && ok; });
    const double plain = medianMs(7, [&] { ok = copyStrips(fine, copied) && ok; });
    if (!ok || TTIFFConversion::GetTIFFPageCount(merged) != 100 || TTIFFConversion::GetTIFFPageCount(copied) != 100) {
        std::printf("a merge failed\n");
        return 1;
    }
    std::printf("100 G4 pages of 1728 x 2200 in 10 files\n");
    report("MergeTIFFFiles, same resolution (pages copied)", 100, ours);
    report("plain libtiff strip copy, same files", 100, plain);
    std::printf("ratio MergeTIFFFiles/strip copy: %.2f\n", ours / plain);

    // A fine first file makes every following normal page decode, resample and encode again.
    const QStringList mixed = QStringList(fine.first()) << writeFiles(dir, "normal", 9, 10, 98);
    // The first file keeps 196 dpi while the nine others hold 90 pages of 1100 rows at 98 dpi,
    // still 100 pages in all.
    const double resampled = medianMs(5, [&] { ok = TTIFFConversion::MergeTIFFFiles(mixed, merged) == 1 && ok; });
    report("MergeTIFFFiles, 90 of 100 pages resampled 98->196", 100, resampled);
    return ok ? 0 : 1;
}
