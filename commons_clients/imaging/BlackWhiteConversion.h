#pragma once

#include <QImage>

#include <functional>

// Uniform random integers 0 to 255; tests inject a seeded one.
using TRandomByte = std::function<int()>;

// Turns a colour or grey page into a 1-bit page (index 0 black, 1 white) by one of the dithering
// kinds 1 to 8 of the setting PDFCreatorPrinterDitherings; kind 0 only switches to 32 bits per pixel.
// Rows are counted from the bottom row, as the stored bitmap numbers them, for the matrices and the
// error diffusion alike.
class TBlackWhiteConversion
{
public:
    // Throws EConvertError "Unsupported type of color2bw convertion" for any kind outside 0 to 8.
    static void Color2BW(QImage &bitmap, int kind);
    static void Color2BW(QImage &bitmap, int kind, const TRandomByte &random);

    // Runs work with the process-wide generator, held for the whole run.
    static void UseProcessRandom(const std::function<void(const TRandomByte &)> &work);

    // Reseeds the process-wide generator that the two-argument form uses.
    static void SeedRandom(quint32 seed);
};
