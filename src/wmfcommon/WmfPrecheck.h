#pragma once

// Checks on a metafile's bytes made before any of them reach the metafile
// player. Pure functions over memory (no Qt, no I/O), so the decoder, the
// render helper and a fuzzer can all call them.

#include <cstddef>
#include <cstdint>

namespace mf::wmf {

// Largest natural size, in pixels per side, a metafile may claim. A frame
// beyond it is scaled down to fit, keeping its proportions.
constexpr int kMaxNaturalSide = 8192;

enum class PrecheckStatus {
    Ok,
    NotMetafile, // neither a placeable nor a standard metafile header
    Damaged,     // a metafile header whose fields the file cannot back
};

struct PrecheckResult {
    PrecheckStatus status = PrecheckStatus::NotMetafile;
    const char* reason = ""; // a short text for logs and tests
    bool placeable = false;
    // Placeable header only: the frame in metafile units and units per inch.
    int frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
    int unitsPerInch = 0;
    // Placeable header only: the natural size in pixels at 96 per inch,
    // capped to kMaxNaturalSide; 0 x 0 otherwise.
    int naturalWidth = 0, naturalHeight = 0;
    // Offset of the standard header and of the first byte after the last
    // record (the end-of-file record included).
    std::size_t headerOffset = 0;
    std::size_t recordsEnd = 0;
    std::uint32_t recordCount = 0;
};

// True when the first bytes carry the placeable magic D7 CD C6 9A, or a
// standard header (type 1 or 2, header size 9 words).
bool looksLikeWmf(const unsigned char* data, std::size_t size);

// Validates the headers and walks the record chain: every record must be at
// least three words long and lie inside the file and inside the header's
// largest-record size, and the chain must end with the end-of-file record.
// A header file size beyond the bytes is accepted only when that record is
// a well-formed one (three words) inside the file. Records that carry a bitmap
// must hold the bitmap their header describes.
PrecheckResult precheckWmf(const unsigned char* data, std::size_t size);

} // namespace mf::wmf
