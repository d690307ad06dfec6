#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRect>
#include <QSize>

#include <vector>

namespace mf {

// One frame of an animated PNG as its file lays it out.
struct ApngFrame {
    QRect region;           // within the canvas
    int delayMs = 0;        // as the file gives it (before the short-delay rule)
    int dispose = 0;        // 0 none, 1 to transparent, 2 to the previous canvas
    bool blendOver = false; // drawn over the canvas, else replacing its region
    // The frame's image data: (offset, length) of each IDAT or fdAT payload
    // (an fdAT's without its sequence number).
    std::vector<std::pair<qint64, qint64>> data;
};

// An animated PNG's structure, walked before anything is decoded: the canvas,
// how often it plays, its frames each inside the canvas, and the chunks every
// frame's own PNG stream shares (palette, transparency, colour).
struct ApngStructure {
    bool animated = false; // an acTL chunk before the image data, and frames
    bool sound = false;    // the structure holds together
    QSize canvas;
    int plays = 0;                 // 0 for ever
    std::vector<ApngFrame> frames; // in order
    QByteArray ihdr;               // the IHDR chunk's data (13 bytes)
    QByteArray shared;             // whole chunks before the first image data, other than IHDR/acTL/fcTL

    // A stand-alone PNG holding one frame (for any PNG reader to decode).
    QByteArray framePng(QByteArrayView file, const ApngFrame& frame) const;
};

// Walks a PNG's chunks; maxPixels bounds the canvas. A still PNG comes back
// with animated false.
ApngStructure parseApng(QByteArrayView bytes, qint64 maxPixels);

} // namespace mf
