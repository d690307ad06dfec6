#pragma once

#include <QByteArrayView>
#include <QImage>

namespace mf::formats {

// BMPs of 16 or 32 bits a pixel whose channels are given by bit masks
// (BI_BITFIELDS, BI_ALPHABITFIELDS, or 16-bit BI_RGB's 5-5-5), decoded here
// rather than by Qt's reader, which takes every channel as at most 8 bits
// wide (an 11-11-10 file came out black) and widens narrow ones by a shift
// (5 bits: 31 became 248, not 255).
namespace BmpBitfields {

// Whether the file's header makes it one of those (the first bytes suffice).
bool applies(QByteArrayView head);

// The pixels, each channel scaled from its mask's width to the full 0..255;
// with an alpha mask, alpha too (a file whose alpha is zero everywhere is
// taken as opaque, as readers do). A null image for a damaged file (masks
// that overlap, are not one run of bits, or leave a colour without bits) or
// one larger than maxPixels.
QImage decode(QByteArrayView bytes, qint64 maxPixels);

} // namespace BmpBitfields

} // namespace mf::formats
