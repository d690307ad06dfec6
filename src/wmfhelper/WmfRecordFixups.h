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
//    inconsistently; the frame's units hold;
//  - object indices name the player slot each object was made in: the
//    player makes no object for some create records, and an object the
//    file deletes while a state (current or saved) selects it stays alive
//    until none does, so that RestoreDC brings back the saved pen, brush
//    and font whatever was made in their table slots since; the player's
//    habit of selecting each object it makes is undone;
//  - CreateRegion records are given in the layout the player reads (some
//    writers count the object count as one word), and SelectClipRegion(0)
//    removes the clipping;
//  - a pattern brush of an old-style bitmap (Bitmap16) carries it as a
//    device-independent bitmap;
//  - a dashed or dotted pen wider than one unit is solid;
//  - arcs' radial points far outside their box are brought inside it along
//    their directions (the player would clamp each coordinate);
//  - a blit's source rectangle (DibStretchBlt, DibBitBlt, a top-down
//    StretchDIB) is counted from the bitmap's bottom row, as the player
//    counts it;
//  - clip rectangles set before the preamble's mapping records are set
//    after them.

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
    // The records name an object outside the file's own table (its header's
    // object count), or make more objects than it holds: the player refuses
    // such files, and so do the fixups.
    bool objectOutOfRange = false;
};

// check must be the Ok result for these bytes.
FixedRecords fixupRecords(const QByteArray& bytes, const PrecheckResult& check);

// The extent of the window in force when the file starts drawing
// (magnitudes, x by y): the frame of a file without a placeable header, as
// its writers' readers take it. Empty when there is none, or when it is a
// placeholder (a unit or two on a side).
QSize frameWindowExtent(const QByteArray& bytes, const PrecheckResult& check);

} // namespace mf::wmf
