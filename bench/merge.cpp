// Merging 100 G4 fax pages, against tiffcp on the same files.
#include "documents/imaging/FaxTiffWriter.h"
#include "documents/imaging/TIFFConversion.h"
#include "platform/system/ProcessRunner.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QImage faxPage(int height, int seed)
{
    QImage page(1728, height, QImage::Format_Mono);
    page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    page.fill(1);
    quint32 state = quint32(seed) * 2654435761u + 1;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int line = 0; line < height / 40; ++line)
        for (int word = 0; word < 14; ++word) {
            const int left = 100 + word * 110 + int(next() % 20), width = 40 + int(next() % 50);
            for (int y = 60 + line * 36; y < std::min(height, 74 + line * 36); ++y)
                for (int x = left; x < std::min(1650, left + width); ++x)
                    if ((next() >> 28) < 9)
                        page.setPixel(x, y, 0);
        }
    return page;
}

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

void report(const char *what, int pages, double ms)
{
    std::printf("%-52s %8.1f ms, %8.0f pages/s\n", what, ms, pages * 1000.0 / ms);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QStringList fine = writeFiles(dir, "fine", 10, 10, 196);
    const QString merged = dir.filePath("merged.tif");
    const QString copied = dir.filePath("tiffcp.tif");

    bool ok = true;
    const double ours = medianMs(7, [&] { ok = TTIFFConversion::MergeTIFFFiles(fine, merged) == 1 && ok; });
    const double tiffcp = medianMs(
        7, [&] { ok = TProcessRunner::Run("/usr/bin/tiffcp", QStringList(fine) << copied, 120000).ok() && ok; });
    if (!ok || TTIFFConversion::GetTIFFPageCount(merged) != 100 || TTIFFConversion::GetTIFFPageCount(copied) != 100) {
        std::printf("a merge failed\n");
        return 1;
    }
    std::printf("100 G4 pages of 1728 x 2200 in 10 files\n");
    report("MergeTIFFFiles, same resolution (pages copied)", 100, ours);
    report("tiffcp, same files", 100, tiffcp);
    std::printf("speed-up: %.1fx\n", tiffcp / ours);

    // A fine first file makes every following normal page decode, resample and encode again.
    const QStringList mixed = QStringList(fine.first()) << writeFiles(dir, "normal", 9, 10, 98);
    const double resampled = medianMs(5, [&] { ok = TTIFFConversion::MergeTIFFFiles(mixed, merged) == 1 && ok; });
    report("MergeTIFFFiles, 90 of 100 pages resampled 98->196", 100, resampled);
    return ok ? 0 : 1;
}
