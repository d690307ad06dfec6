#pragma once

#include "decoder/Decoder.h"

#include <QByteArrayView>
#include <QSize>

namespace mf::formats {

// Decodes the primary image of an AVIF file (libavif with dav1d, opened at
// run time) to the requested size, or whole when none is asked for: rotation
// and mirroring applied, colours converted to sRGB. maxPixels bounds what the
// library may allocate. Safe to call from any thread.
DecodeResult decodeAvif(QByteArrayView bytes, const QSize& requested, qint64 maxPixels);

} // namespace mf::formats
