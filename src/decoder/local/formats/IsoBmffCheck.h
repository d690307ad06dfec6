#pragma once

#include "decoder/local/DamageCheck.h"

#include <QByteArrayView>

namespace mf {

// Which picture family an ISO base media file (HEIF container) holds, by the
// brands of its file-type box: AVIF (AV1) or HEIF (HEVC and the rest).
enum class IsoFamily { None, Avif, Heif };

// The family by the start of the file; None when it does not open with a
// file-type box naming a still-picture brand. A short head that is a
// beginning of one counts as HEIF.
IsoFamily isoFamily(QByteArrayView head);

// Walks the boxes of a HEIF/AVIF file before any pixel is decoded: every box
// within its parent and the file, the item locations within the file (or the
// item data box), the primary item's declared size within maxPixels (its
// crop box and rotation applied), and every declared image size within
// maxPixels too.
PictureCheck checkIsoBmff(QByteArrayView bytes, qint64 maxPixels);

} // namespace mf
