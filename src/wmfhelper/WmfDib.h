#pragma once

// Device-independent bitmaps as the raster records carry them, decoded
// straight into an image: uncompressed 1, 4, 8, 16, 24 and 32 bits per
// pixel, with core or info headers and bit-field masks. A pixel that names
// a colour past the palette is black. Run-length bitmaps are left to the
// player's own reader (a null image here).

#include <QImage>

#include <cstddef>

namespace mf::wmf {

// Format_RGB32, rows top-down; null when the bitmap is compressed or cut
// short. A bitmap of more than maxPixels is read at every n-th pixel and
// row, for the smallest n that holds it to maxPixels.
QImage decodeDib(const unsigned char* dib, std::size_t length, qint64 maxPixels);

// True for a bitmap whose pixels are a JPEG or PNG stream (BI_JPEG, BI_PNG,
// as StretchDIBits passes them through).
bool isEmbeddedImage(const unsigned char* dib, std::size_t length);

// Such a bitmap's JPEG or PNG stream decoded, Format_ARGB32 rows top-down;
// null when it does not decode. Never more than maxPixels are decoded: a
// JPEG is scaled down while it is decoded (by up to eight), a larger PNG
// is refused from its header before any pixel is inflated.
QImage decodeEmbeddedImage(const unsigned char* dib, std::size_t length, qint64 maxPixels);

// The width and height the bitmap's header gives; empty when it gives none.
QSize dibSize(const unsigned char* dib, std::size_t length);

} // namespace mf::wmf
