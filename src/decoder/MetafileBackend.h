#pragma once

#include "decoder/Decoder.h"

namespace mf {

// Metafile (WMF) decoding. The metafile backend lives behind this one call so
// that the raster decoder does not depend on how metafiles are played.
bool looksLikeMetafile(const QByteArray& head);
DecodeResult decodeMetafile(const QByteArray& bytes, const QSize& requestedSize);

} // namespace mf
