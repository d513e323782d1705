// A colour page (1728 x 2200, 24-bit BMP) to a finished G4 fax page, for the Floyd-Steinberg kind (1)
// and the ordered 4x4 kind (5):
// - as whole processes: this program converting one file, against ImageMagick doing the same
//   dithering and Group 4 compression;
// - in-process: ConvertFaxBMPToTIFF against the floor, a bare libtiff G4 write of the same bitmap.
// Run as "bench_fax_page convert <bmp> <tif> <kind>" it is the whole-process side.
#include "documents/imaging/TIFFConversion.h"
#include "platform/system/ProcessRunner.h"

#include <QCoreApplication>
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

// Something like a printed page: white paper, text-like dark strokes, a grey box and a colour photo.
QImage printedPage()
{
    QImage page(1728, 2200, QImage::Format_RGB888);
    page.fill(Qt::white);
    quint32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int line = 0; line < 60; ++line) {
        const int top = 150 + line * 28;
        for (int word = 0; word < 14; ++word) {
            const int left = 120 + word * 105 + int(next() % 20);
            const int width = 40 + int(next() % 50);
            for (int y = top; y < top + 14; ++y)
                for (int x = left; x < std::min(1608, left + width); ++x)
                    if ((next() >> 28) < 11)
                        page.setPixel(x, y, qRgb(20, 20, 30));
        }
    }
    for (int y = 1900; y < 2100; ++y)
        for (int x = 120; x < 800; ++x)
            page.setPixel(x, y, qRgb(x % 256, (x + y) % 256, y % 256));
    for (int y = 1900; y < 2100; ++y)
        for (int x = 900; x < 1600; ++x)
            page.setPixel(x, y, qRgb(180, 180, 180));
    return page;
}

struct Timing
{
    double best, median;
};

// Other programs share the machine: the best run shows the code, the median the noise around it.
Timing timeMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

// The decoded page of a fax TIFF as libtiff holds it (set bit black), with its size.
struct Bitmap
{
    QByteArray rows;
    uint32_t width = 0, height = 0;
};

Bitmap readBitmap(const QString &tif)
{
    Bitmap bitmap;
    TIFF *in = TIFFOpen(QFile::encodeName(tif).constData(), "r");
    if (!in)
        return bitmap;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &bitmap.width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &bitmap.height);
    bitmap.rows.resize(qsizetype(TIFFStripSize(in)));
    if (TIFFReadEncodedStrip(in, 0, bitmap.rows.data(), bitmap.rows.size()) < 0)
        bitmap.rows.clear();
    TIFFClose(in);
    return bitmap;
}

// The floor: libtiff alone compressing a ready bitmap to a G4 page.
bool bareG4Write(const Bitmap &bitmap, const QString &tif)
{
    TIFF *out = TIFFOpen(QFile::encodeName(tif).constData(), "w");
    if (!out)
        return false;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, bitmap.width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, bitmap.height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, bitmap.height);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    QByteArray rows = bitmap.rows;
    const bool ok = TIFFWriteEncodedStrip(out, 0, rows.data(), rows.size()) >= 0 && TIFFWriteDirectory(out);
    TIFFClose(out);
    return ok;
}

int convertOne(const QString &bmp, const QString &tif, int kind)
{
    try {
        return TTIFFConversion::ConvertFaxBMPToTIFF({bmp}, tif, kind, 196, 204) == 1 ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

void row(const char *what, const Timing &t) { std::printf("  %-50s %9.2f %9.2f\n", what, t.best, t.median); }

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "convert") == 0)
        return convertOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));
    QCoreApplication app(argc, argv);

    QTemporaryDir dir;
    const QString bmp = dir.filePath("page.bmp");
    if (!printedPage().save(bmp, "BMP")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(bmp));
        return 1;
    }
    std::printf("page: 1728 x 2200, 24-bit BMP of %.1f MB\n", QFile(bmp).size() / 1e6);
    std::printf("  %-50s %9s %9s\n", "", "best ms", "median ms");

    // Reading the file once: what any decoder must at least do.
    row("reading the BMP file once", timeMs(15, [&] {
            QFile file(bmp);
            if (file.open(QIODevice::ReadOnly))
                file.readAll();
        }));

    const struct
    {
        int kind;
        const char *name;
        QStringList imageMagick;
    } kinds[] = {
        {1, "Floyd-Steinberg", {"-dither", "FloydSteinberg", "-monochrome", "-compress", "Group4"}},
        {5, "ordered 4x4", {"-colorspace", "Gray", "-ordered-dither", "o4x4", "-monochrome", "-compress", "Group4"}},
    };
    bool ok = true;
    for (const auto &k : kinds) {
        std::printf("%s (kind %d)\n", k.name, k.kind);
        const QString ours = dir.filePath(QString("ours%1.tif").arg(k.kind));
        const Timing inProcess = timeMs(15, [&] { ok = convertOne(bmp, ours, k.kind) == 0 && ok; });
        const Bitmap bitmap = readBitmap(ours);
        const QString floorFile = dir.filePath("floor.tif");
        const Timing floor = timeMs(15, [&] { ok = bareG4Write(bitmap, floorFile) && ok; });
        row("ConvertFaxBMPToTIFF in-process", inProcess);
        row("bare libtiff G4 write of the same bitmap", floor);
        std::printf("  ratio to the floor: %.2fx best, %.2fx median\n", inProcess.best / floor.best,
                    inProcess.median / floor.median);

        const QString program = QCoreApplication::applicationFilePath();
        const Timing ourProcess = timeMs(7, [&] {
            ok = TProcessRunner::Run(program, {"convert", bmp, ours, QString::number(k.kind)}, 120000).ok() && ok;
        });
        const QString theirs = dir.filePath(QString("imagemagick%1.tif").arg(k.kind));
        const Timing imageMagick = timeMs(7, [&] {
            ok =
                TProcessRunner::Run("/usr/bin/convert", QStringList(bmp) << k.imageMagick << theirs, 120000).ok() && ok;
        });
        row("this program, one page as a whole process", ourProcess);
        row("ImageMagick convert, same page and dithering", imageMagick);
        std::printf("  ratio ImageMagick/ours: %.2fx best, %.2fx median (G4 bytes: ours %lld, ImageMagick %lld)\n",
                    imageMagick.best / ourProcess.best, imageMagick.median / ourProcess.median, QFile(ours).size(),
                    QFile(theirs).size());
    }
    if (!ok)
        std::printf("a conversion failed\n");
    return ok ? 0 : 1;
}
