// A colour page (1728 x 2200, 24 bits) to a finished G4 fax page, against ImageMagick on the same BMP.
#include "commons_clients/imaging/BlackWhiteConversion.h"
#include "documents/imaging/TIFFConversion.h"
#include "platform/system/ProcessRunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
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

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString bmp = dir.filePath("page.bmp");
    if (!printedPage().save(bmp, "BMP")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(bmp));
        return 1;
    }
    const QImage loaded(bmp);
    const double megabytes = loaded.sizeInBytes() / 1e6;
    std::printf("page: 1728 x 2200, 24-bit BMP of %.1f MB, %.1f MB of 32-bit pixels in memory\n",
                QFile(bmp).size() / 1e6, megabytes);
    std::printf("%-44s %9s %9s\n", "", "best ms", "median ms");

    // The bound: reading the same pixels once.
    volatile quint32 sink = 0;
    const Timing read = timeMs(30, [&] {
        const quint32 *p = reinterpret_cast<const quint32 *>(loaded.constBits());
        quint32 sum = 0;
        for (qsizetype i = 0, n = loaded.sizeInBytes() / 4; i < n; ++i)
            sum += p[i];
        sink = sum;
    });
    std::printf("%-44s %9.2f %9.2f\n", "reading the pixels once (memory bound)", read.best, read.median);
    for (int kind : {5, 3, 6, 1}) {
        const Timing t = timeMs(30, [&] {
            QImage work = loaded;
            TBlackWhiteConversion::Color2BW(work, kind);
        });
        std::printf("Color2BW kind %d alone %-23s %9.2f %9.2f\n", kind, "", t.best, t.median);
    }

    const QString ours = dir.filePath("ours.tif");
    const Timing pipeline = timeMs(15, [&] { TTIFFConversion::ConvertFaxBMPToTIFF({bmp}, ours, 5, 196, 204); });
    std::printf("%-44s %9.2f %9.2f\n", "BMP file to G4 fax page (load, kind 5, G4)", pipeline.best, pipeline.median);

    const QString theirs = dir.filePath("imagemagick.tif");
    const QStringList args{bmp, "-dither", "FloydSteinberg", "-monochrome", "-compress", "Group4", theirs};
    bool ran = true;
    const Timing imagemagick =
        timeMs(5, [&] { ran = TProcessRunner::Run("/usr/bin/convert", args, 120000).ok() && ran; });
    if (!ran) {
        std::printf("ImageMagick convert did not run\n");
        return 1;
    }
    std::printf("%-44s %9.2f %9.2f\n", "ImageMagick convert, same BMP", imagemagick.best, imagemagick.median);
    std::printf("speed-up: %.1fx best to best, %.1fx median to median (G4 files: ours %lld bytes, ImageMagick %lld)\n",
                imagemagick.best / pipeline.best, imagemagick.median / pipeline.median, QFile(ours).size(),
                QFile(theirs).size());
    return 0;
}
