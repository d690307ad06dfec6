#pragma once

#include "decoder/local/DecodeResult.h"

#include <QByteArrayView>
#include <QSize>

namespace mf::formats {

// Decodes the primary image of a HEIF/HEIC file (libheif, opened at run time)
// to the requested size, or whole when none is asked for: the container's
// rotation, mirroring and crop applied, colours converted to sRGB. maxPixels
// bounds what the library may allocate. Safe to call from any thread.
DecodeResult decodeHeif(QByteArrayView bytes, const QSize& requested, qint64 maxPixels);

} // namespace mf::formats
