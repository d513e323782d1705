/*
 * Builds the picture of a disabled button: first a half-transparent copy, then a grey one. Each
 * helper turns its input into a format it can walk pixel by pixel. Palette pictures go through
 * their colour table, so a single transparent colour stays fully transparent.
 */
#include "client/gui/widgets/FaxControlsUtils.h"

#include <QList>

namespace {

// a / 256 x 128 rounded to the nearest integer, halves upwards.
int HalfAlpha(int alpha) { return (alpha + 1) / 2; }

// The weights add up to 100 and the 50 rounds: pure red (255, 0, 0) gives (7650 + 50) / 100 = 77.
int GreyOf(QRgb c) { return (30 * qRed(c) + 59 * qGreen(c) + 11 * qBlue(c) + 50) / 100; }

QImage PaletteWithAlpha(const QImage &image)
{
    const QList<QRgb> table = image.colorTable();
    // Only fully opaque and fully transparent entries: single-colour transparency.
    bool partial = false;
    // A single entry with alpha strictly between 0 and 255 makes every alpha get halved; otherwise
    // each entry counts as either opaque or the transparent colour.
    for (QRgb c : table)
        partial = partial || (qAlpha(c) != 0 && qAlpha(c) != 255);
    QImage result(image.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int index = image.pixelIndex(x, y);
            // An index past the table's end becomes fully transparent black.
            const QRgb c = index < table.size() ? table[index] : qRgba(0, 0, 0, 0);
            // With partial alpha, 200 becomes 100; without it, 255 becomes 127 and 0 stays 0.
            const int alpha = partial ? HalfAlpha(qAlpha(c)) : (qAlpha(c) == 0 ? 0 : 127);
            out[x] = qRgba(qRed(c), qGreen(c), qBlue(c), alpha);
        }
    }
    return result;
}

} // namespace

QImage MakeImageHalfTransparent(const QImage &image)
{
    if (image.isNull())
        return image;
    // Mono pictures are widened to one palette index per pixel so they take the same colour-table
    // path.
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB)
        return PaletteWithAlpha(image.convertToFormat(QImage::Format_Indexed8));
    // Grey formats carry no alpha, so every pixel gets the fixed 127.
    if (image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16) {
        QImage result = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < result.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
            for (int x = 0; x < result.width(); ++x)
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 127);
        }
        return result;
    }
    // RGB without alpha becomes opaque first, which the conversion does.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), HalfAlpha(qAlpha(line[x])));
    }
    return result;
}

QImage MakeImageGrayscale(const QImage &image)
{
    if (image.isNull())
        return image;
    const QImage::Format format = image.format();
    // Grey pictures come back unchanged.
    if (format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16)
        return image;
    // Only the colour table is rewritten; pixel indices and each entry's alpha are kept.
    if (format == QImage::Format_Indexed8) {
        QImage result = image;
        QList<QRgb> table = result.colorTable();
        for (QRgb &c : table) {
            const int g = GreyOf(c);
            c = qRgba(g, g, g, qAlpha(c));
        }
        result.setColorTable(table);
        return result;
    }
    // Alpha is kept where the picture has it. A picture without alpha becomes RGB32.
    QImage result = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const int g = GreyOf(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    return result;
}

// Transparency comes first. For a non-null input it always yields ARGB32, so the greying then
// walks pixels and keeps the halved alpha.
QImage MakeDisabledImage(const QImage &image) { return MakeImageGrayscale(MakeImageHalfTransparent(image)); }
