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
//    makes up half of some writers' files);
//  - a placeable file's (an)isotropic mapping without a viewport extent is
//    dropped: the player would make up a viewport and scale pens
//    inconsistently; the frame's units hold.

#include "WmfRecordStream.h"
#include "wmfcommon/WmfPrecheck.h"

#include <QByteArray>
#include <QSize>

namespace mf::wmf {

// What the player reads, sharing the file's bytes: the records to play,
// and what it scans first for the picture's extent (the played records
// with each PolyPolygon as one Polygon of all its points, raster records
// without their bitmaps and every colour black; the player keeps every
// block a scanned PolyPolygon allocates and frees each block by a search
// through all it keeps, and lists every colour it scans the same way, so
// that scanning a file of many of them took minutes).
struct FixedRecords {
    WmfRecordStream play;
    WmfRecordStream scan;
};

// check must be the Ok result for these bytes.
FixedRecords fixupRecords(const QByteArray& bytes, const PrecheckResult& check);

// The extent of the file's first SetWindowExt record (magnitudes, x by y);
// empty when it sets none.
QSize firstWindowExtent(const QByteArray& bytes, const PrecheckResult& check);

} // namespace mf::wmf
