#pragma once

#include "decoder/local/DamageCheck.h"

#include <QByteArrayView>

namespace mf {

// The most bytes an SVG document may hold, as stored or once an SVGZ is
// inflated: the largest desktop backgrounds are a few megabytes.
inline constexpr qint64 kMaxSvgBytes = qint64(64) << 20;

// An SVG document by its first bytes: XML or an <svg> element (after a
// byte-order mark and white space), or gzip's signature (an SVGZ).
bool isSvg(QByteArrayView head);

// Checks an SVG or SVGZ before it is drawn: within kMaxSvgBytes (inflated,
// for an SVGZ, without ever holding more than a window of it), a whole gzip
// stream, and a document whose first element, after the XML declaration,
// comments and document type, is <svg>. The size is the drawing's to say
// (units, a viewBox), so the check finds none.
PictureCheck checkSvg(QByteArrayView bytes);

} // namespace mf
