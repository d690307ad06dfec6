#pragma once

// Rewrites a checked metafile's records into the form the player reads as
// the format means them, before playback:
//  - the header's sizes are set to what the file holds (writers that count
//    the placeable header in the file size are read like any other);
//  - a PolyPolygon's sub-polygons of fewer than three points are dropped
//    (the player would drop the whole record, and every single-contour
//    glyph some writers emit with it);
//  - SaveDC keeps the whole device-context state: the player's saved copy
//    starts from defaults, so the state is set again after each save;
//  - RestoreDC(-n) and RestoreDC(n) restore the level they name (the player
//    pops one level, whatever the argument), and restores past the bottom
//    of the stack are dropped;
//  - escape records, which the player ignores, are dropped (embedded EMF
//    makes up half of some writers' files).

#include "wmfcommon/WmfPrecheck.h"

#include <QByteArray>
#include <QSize>

namespace mf::wmf {

// The bytes to play: the placeable header as it was, the standard header
// and the records rewritten. check must be the Ok result for these bytes.
QByteArray fixupRecords(const QByteArray& bytes, const PrecheckResult& check);

// What the player scans for the picture's extent before playing: the played
// bytes with each PolyPolygon as one Polygon of all its points (the player
// keeps every block a scanned PolyPolygon allocates, and frees each block
// by a search through all it keeps, so that scanning a file of many of them
// takes minutes), the raster records without their bitmaps, which the
// scan does not read, and every colour black.
QByteArray scanRecords(const QByteArray& played);

// The extent of the file's first SetWindowExt record (magnitudes, x by y);
// empty when it sets none.
QSize firstWindowExtent(const QByteArray& bytes, const PrecheckResult& check);

} // namespace mf::wmf
