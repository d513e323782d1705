#pragma once

#include <QByteArray>

// CCITT Group 4 (T.6) coding of a 1-bit page, rows top first, a set bit black, first pixel in the
// top bit: the strip a fax TIFF holds (no byte alignment of rows, ended by EOFB and zero bits to a
// whole byte), byte for byte what libtiff's encoder writes. The rows are turned into the positions
// where the colour changes, a 64-bit word at a time, and the coding walks those lists, so that a
// dithered page with thousands of changes per row codes quickly.
namespace G4Encoder {
// `rows` holds `height` rows of `rowBytes` bytes; bits past `width` are ignored.
QByteArray Encode(const uchar *rows, qsizetype rowBytes, int width, int height);
} // namespace G4Encoder
