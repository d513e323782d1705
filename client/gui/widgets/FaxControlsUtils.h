#pragma once

#include <QImage>

// Image helpers of the two-image button's disabled picture.

// Half-transparent copy: an alpha channel is halved (a / 256 x 128, rounded); a palette or grey
// picture without alpha gets alpha 127 everywhere and 0 on its transparent colour; an RGB picture
// without alpha first becomes fully opaque and is then halved (so 128).
QImage MakeImageHalfTransparent(const QImage &image);

// Grey copy: every pixel of an RGB picture, every palette entry of a palette picture, becomes
// 0.30 R + 0.59 G + 0.11 B (rounded) in all three channels; grey pictures stay as they are.
QImage MakeImageGrayscale(const QImage &image);

// The picture a disabled button shows: half transparent and grey.
QImage MakeDisabledImage(const QImage &image);
