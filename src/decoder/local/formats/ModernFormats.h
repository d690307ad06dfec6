#pragma once

#include "decoder/local/DamageCheck.h"
#include "decoder/local/DecodeResult.h"

#include <QByteArrayView>
#include <QSize>

class QIODevice;

namespace mf::formats {

// The formats whose decoders read the whole file from memory: AVIF, HEIF,
// JPEG XL, TIFF and SVG.
bool isWholeFileFormat(PictureFormat format);

// Whether a format's size is its decoder's to find, not its check's (an
// SVG's depends on units and a viewBox): such a picture is fitted to a box
// where it is decoded.
bool sizedByDecoder(PictureFormat format);

// The format among them that the first bytes show, or Unknown.
PictureFormat detectWholeFileFormat(QByteArrayView head);

// Their structural checks, before any decoder sees the bytes.
PictureCheck checkWholeFile(PictureFormat format, QByteArrayView bytes, qint64 maxPixels);

// Checks, then decodes, one picture from its bytes: a pure function of the
// bytes and the size wanted (empty: natural; with fitInBox, a box that a
// picture sized by its decoder is fitted to). The decode budget is the
// caller's.
DecodeResult decodeWholeFile(PictureFormat format, QByteArrayView bytes, const QSize& requested, qint64 maxPixels,
                             bool fitInBox = false);

// The same over a file of `size` bytes (read whole),
// with the memory its pixels need reserved in the shared decode budget.
DecodeResult decodeWholeFile(PictureFormat format, QIODevice& device, qint64 size, const QSize& requested,
                             qint64 maxPixels, bool fitInBox = false);

} // namespace mf::formats
