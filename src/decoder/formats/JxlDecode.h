#pragma once

#include "decoder/Decoder.h"

#include <QByteArrayView>
#include <QSize>

namespace mf::formats {

// Decodes the first frame of a JPEG XL file (libjxl, opened at run time) to
// the requested size, or whole when none is asked for: its orientation
// applied, colours converted to sRGB. maxPixels bounds the declared size.
// Safe to call from any thread.
DecodeResult decodeJxl(QByteArrayView bytes, const QSize& requested, qint64 maxPixels);

} // namespace mf::formats
