#pragma once

#include "decoder/local/DamageCheck.h"

#include <QByteArrayView>

namespace mf {

// A TIFF file (classic or BigTIFF, either byte order) by its header; a short
// head that is a beginning of one counts.
bool isTiff(QByteArrayView head);

// Checks the first image of a TIFF file before decoding: its directory and
// every out-of-line value within the file, its width times height within
// maxPixels, and each strip or tile (offset plus byte count) within the file.
PictureCheck checkTiff(QByteArrayView bytes, qint64 maxPixels);

} // namespace mf
