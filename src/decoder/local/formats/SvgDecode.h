#pragma once

#include "decoder/local/DecodeResult.h"

#include <QByteArrayView>
#include <QSize>

namespace mf::formats {

// Draws an SVG or SVGZ document (librsvg and cairo, opened at run time) from
// its bytes alone: no base file, so librsvg resolves no reference outside
// them (another file, a web address, a style sheet); only data: pictures
// inside the document are drawn. The natural size is the document's width
// and height, or its viewBox's, at 96 pixels an inch. It is drawn at the size
// asked for (stretched when that has other proportions), or, with fitInBox,
// at the size that fits that box with its proportions kept (its natural size
// when smaller); with none, at its natural size (within a bound of pixels).
// maxPixels bounds what is drawn. Safe to call from any thread.
DecodeResult decodeSvg(QByteArrayView bytes, const QSize& requested, bool fitInBox, qint64 maxPixels);

// The most bytes of pixels a drawing at this size (or box) takes; with none
// asked for, at its natural size (which is bounded).
qint64 svgDrawnBytes(const QSize& requested);

// Opens librsvg and draws a small document with text, a blur and embedded
// PNG and JPEG pictures, so that the libraries a drawing needs are mapped and
// its fonts set up: the decode worker calls it before it forbids loading
// code. Picture loaders that are modules of their own (GIF, BMP, TIFF inside
// an SVG) are not loaded, so such pictures are left out there.
void prepareSvgDecoder();

} // namespace mf::formats
