#pragma once

#include "decoder/local/DecodeResult.h"

#include <memory>

namespace mf {

namespace wmf {
class MetafileClient;
}

// Metafile (WMF) decoding. The metafile backend lives behind this one call so
// that the raster decoder does not depend on how metafiles are played.
bool looksLikeMetafile(const QByteArray& head);
// The client draws it now, and again at each other size it is shown at.
DecodeResult decodeMetafile(const std::shared_ptr<wmf::MetafileClient>& client, const QByteArray& bytes,
                            const QSize& requestedSize);

} // namespace mf
