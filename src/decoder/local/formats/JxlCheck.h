#pragma once

#include "decoder/local/DamageCheck.h"

#include <QByteArrayView>

namespace mf {

// A JPEG XL file: a bare codestream (FF 0A) or the box container (its
// signature box first). A short head that is a beginning of either counts.
bool isJxl(QByteArrayView head);

// Checks a JPEG XL file before decoding: in a container, every box within the
// file and one codestream (whole, or in parts); the codestream's size header
// read and its width times height within maxPixels.
PictureCheck checkJxl(QByteArrayView bytes, qint64 maxPixels);

} // namespace mf
