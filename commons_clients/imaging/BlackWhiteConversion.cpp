/*
 * Turns a page into a 1-bit image through TRowDitherer. First the kind is checked and the pixels
 * are brought to 32 bits. Then ditheredPage feeds rows from the last scanline upward: whole bands
 * of TRowDitherer::kBand rows, then pairs, then at most one single row. Kinds 2 and 8 draw random
 * bytes, so they run under the lock of the process-wide generator, which SeedRandom also takes.
 */
#include "commons_clients/imaging/BlackWhiteConversion.h"

#include "commons_clients/imaging/ConvertError.h"
#include "commons_clients/imaging/RowDitherer.h"

#include <mutex>
#include <random>

namespace {

std::mutex g_randomLock;
std::mt19937 &processRandom()
{
    // Created on first use and seeded from the system's random device. It is only reached while
    // g_randomLock is held.
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

QImage newMonoPage(int width, int height)
{
    QImage page(width, height, QImage::Format_Mono);
    page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return page;
}

// Row 0 is the bottom row: the rows go up the page.
QImage ditheredPage(const QImage &src, int kind, const TRandomByte &random)
{
    const int h = src.height();
    QImage out = newMonoPage(src.width(), h);
    TRowDitherer ditherer(src.width(), kind, random);
    const auto pixels = [&](int line) { return reinterpret_cast<const QRgb *>(src.constScanLine(line)); };
    int line = h - 1;
    // Runs while at least kBand rows remain (scanlines 0 to line). If three rows are left, rows 2
    // and 1 go as a pair, then row 0 goes alone.
    for (; line + 1 >= TRowDitherer::kBand; line -= TRowDitherer::kBand) {
        const QRgb *rows[TRowDitherer::kBand];
        uchar *monoRows[TRowDitherer::kBand];
        for (int k = 0; k < TRowDitherer::kBand; ++k) {
            // Band entry k is the scanline k above the band's first row, since the ditherer works
            // up the page.
            rows[k] = pixels(line - k);
            monoRows[k] = out.scanLine(line - k);
        }
        ditherer.DitherBand(rows, monoRows);
    }
    for (; line >= 1; line -= 2)
        ditherer.DitherRows(pixels(line), pixels(line - 1), out.scanLine(line), out.scanLine(line - 1));
    if (line == 0)
        ditherer.DitherRow(pixels(0), out.scanLine(0));
    return out;
}

} // namespace

void TBlackWhiteConversion::Color2BW(QImage &bitmap, int kind)
{
    if (kind != 2 && kind != 8) {
        Color2BW(bitmap, kind, [] { return 0; }); // no draws: no need to hold the generator
        return;
    }
    UseProcessRandom([&](const TRandomByte &random) { Color2BW(bitmap, kind, random); });
}

void TBlackWhiteConversion::UseProcessRandom(const std::function<void(const TRandomByte &)> &work)
{
    std::lock_guard lock(g_randomLock);
    // The lock is held through all of work, so the draws of two conversions never interleave, and
    // a seeded sequence is consumed by one conversion alone.
    std::uniform_int_distribution<int> byte(0, 255);
    work([&] { return byte(processRandom()); });
}

void TBlackWhiteConversion::Color2BW(QImage &bitmap, int kind, const TRandomByte &random)
{
    // A 1-bit image is returned untouched, even for a kind outside 0 to 8.
    if (bitmap.depth() == 1)
        return;
    if (kind < 0 || kind > 8)
        throw EConvertError("Unsupported type of color2bw convertion");
    // Any other format is brought to RGB32 so that each pixel reads as one QRgb. ARGB32 is kept,
    // since the luminance does not read its alpha byte.
    if (bitmap.format() != QImage::Format_RGB32 && bitmap.format() != QImage::Format_ARGB32)
        bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
    // Kind 0 stops after the format switch, and a null image is never dithered.
    if (kind == 0 || bitmap.isNull())
        return;
    bitmap = ditheredPage(bitmap, kind, random);
}

void TBlackWhiteConversion::SeedRandom(quint32 seed)
{
    // Taking the same lock makes a reseed wait until any running conversion has finished its
    // draws.
    std::lock_guard lock(g_randomLock);
    processRandom().seed(seed);
}
