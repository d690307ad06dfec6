#pragma once

#include "decoder/local/DecodeResult.h"

#include <QByteArrayView>
#include <QSize>

namespace mf::formats {

// Decodes the first image of a TIFF file through Qt's TIFF reader (an image
// format plugin, looked for at run time) to the requested size, or whole:
// orientation applied, colours converted to sRGB. Safe to call from any thread.
DecodeResult decodeTiff(QByteArrayView bytes, const QSize& requested);

} // namespace mf::formats
