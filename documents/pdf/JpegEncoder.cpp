/*
 * Compresses a QImage to JPEG in memory with libjpeg. The image is first converted to 8-bit grey
 * or RGB888, so each scanline matches input_components. Any libjpeg error jumps back to the setjmp
 * point, which destroys the compressor, frees the output buffer and returns an empty array.
 */
#include "documents/pdf/JpegEncoder.h"

#include "platform/printing/JpegErrorManager.h"
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

QByteArray TJpegEncoder::Encode(const QImage &image, int quality)
{
    if (image.isNull())
        return QByteArray();
    const bool grey = image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Mono ||
                      image.format() == QImage::Format_MonoLSB || image.isGrayscale();
    // After conversion, each scanline holds exactly 1 or 3 bytes per pixel, as libjpeg is told
    // below.
    const QImage source = image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);

    jpeg_compress_struct info{};
    TJpegErrorManager errors{};
    info.err = errors.Install();
    unsigned char *memory = nullptr;
    unsigned long size = 0;
    // A libjpeg failure returns here through the error manager's escape buffer. The buffer that
    // jpeg_mem_dest may have allocated is freed on this path too.
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&info);
        std::free(memory);
        return QByteArray();
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = JDIMENSION(source.width());
    info.image_height = JDIMENSION(source.height());
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    // For example, 0 is clamped to 1 and 150 to 100.
    jpeg_set_quality(&info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(source.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Copies the output before the buffer is freed below.
    QByteArray result(reinterpret_cast<const char *>(memory), qsizetype(size));
    jpeg_destroy_compress(&info);
    std::free(memory);
    return result;
}
