#pragma once

#include <QByteArray>
#include <QImage>

namespace mf {

// How a decoded picture's numbers are to be read as colours: an ICC profile,
// or the coded colour description (ITU-T H.273 primaries and transfer, as
// AVIF, HEIF and JPEG XL carry them). Codes 2 mean "unspecified" (sRGB).
struct ColourDescription {
    QByteArray icc;
    int primaries = 2;
    int transfer = 2;

    static constexpr int kTransferPq = 16;
    static constexpr int kTransferHlg = 18;
    bool isHdr() const { return transfer == kTransferPq || transfer == kTransferHlg; }
};

// The picture converted to sRGB for display. An ICC profile wins over the
// coded description. HDR (PQ or HLG) pictures are mapped so that reference
// white (203 cd/m2) becomes sRGB white, the range below it kept as it is and
// brighter highlights clipped to white with their hue kept.
// The result is 8 bits a channel, tagged sRGB; a picture already sRGB (or
// with nothing said of its colours) comes back as it was.
QImage toDisplaySrgb(QImage image, const ColourDescription& colour);

// The same for a picture whose colour space the reader has attached (Qt's
// readers tag pictures that carry a profile).
QImage toDisplaySrgb(QImage image);

} // namespace mf
