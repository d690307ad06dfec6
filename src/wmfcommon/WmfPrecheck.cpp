#include "wmfcommon/WmfPrecheck.h"
#include "wmfcommon/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mf::wmf {

namespace {

constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kStandardHeaderSize = 18;

bool isPlaceableMagic(const unsigned char* data, std::size_t size)
{
    return size >= 4 && data[0] == 0xD7 && data[1] == 0xCD && data[2] == 0xC6 && data[3] == 0x9A;
}

bool isStandardHeader(const unsigned char* p, std::size_t size)
{
    if (size < 4)
        return false;
    const std::uint16_t type = u16(p);
    return (type == 1 || type == 2) && u16(p + 2) == 9;
}

// Where the device-independent bitmap starts in the records that carry one,
// counted from the record's start; 0 for records without a bitmap.
std::size_t dibOffset(std::uint16_t function, std::uint64_t recordBytes)
{
    // A raster record without its bitmap is exactly (function >> 8) + 3 words.
    const bool bare = recordBytes == std::uint64_t((function >> 8) + 3) * 2;
    switch (function) {
    case 0x0142:
        return 10; // DIBCREATEPATTERNBRUSH: style, colour usage
    case 0x0940:
        return bare ? 0 : 22; // DIBBITBLT
    case 0x0B41:
        return bare ? 0 : 26; // DIBSTRETCHBLT
    case 0x0F43:
        return 28; // STRETCHDIB
    case 0x0D33:
        return 24; // SETDIBTODEV
    default:
        return 0;
    }
}

bool isDibHeaderSize(std::uint32_t size)
{
    return size == 12 || (size >= 40 && size <= 124);
}

// An old-style bitmap (Bitmap16: type, width, height, bytes per row, planes,
// bits per pixel, then its rows) that the record holds whole.
bool plausibleBitmap16(const unsigned char* b, std::uint64_t avail)
{
    if (avail < 10)
        return false;
    const int width = s16(b + 2), height = s16(b + 4);
    const std::uint64_t rowBytes = u16(b + 6);
    const int planes = b[8], bits = b[9];
    if (u16(b) != 0 || width <= 0 || height <= 0 || planes != 1)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    return rowBytes >= (std::uint64_t(width) * bits + 7) / 8 && rowBytes * std::uint64_t(height) <= avail - 10;
}

// The bitmap header must describe a bitmap the record can hold: a known
// header size, sane dimensions and depth, and (uncompressed) its pixel rows
// inside the record.
bool plausibleDib(const unsigned char* dib, std::uint64_t avail)
{
    if (avail < 12)
        return false;
    const std::uint32_t headerSize = u32(dib);
    std::int64_t width = 0, height = 0;
    std::uint32_t planes = 0, bits = 0, compression = 0;
    if (headerSize == 12) {
        width = u16(dib + 4);
        height = s16(dib + 6);
        planes = u16(dib + 8);
        bits = u16(dib + 10);
    } else if (headerSize >= 40 && headerSize <= 124) {
        if (avail < headerSize)
            return false;
        width = std::int32_t(u32(dib + 4));
        height = std::int32_t(u32(dib + 8));
        planes = u16(dib + 12);
        bits = u16(dib + 14);
        compression = u32(dib + 16);
    } else {
        return false;
    }
    if (height < 0)
        height = -height;
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || planes != 1)
        return false;
    if (compression == 4 || compression == 5) {
        // A JPEG or PNG stream (StretchDIBits passes them through): its size
        // is the header's image size, which the record must hold.
        const std::uint64_t imageBytes = u32(dib + 20);
        return bits == 0 || bits == 24 || bits == 32 ? imageBytes > 0 && imageBytes <= avail - headerSize : false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    if (compression == 0 || compression == 3) {
        const std::uint64_t rowBytes = ((std::uint64_t(width) * bits + 31) / 32) * 4;
        return rowBytes * std::uint64_t(height) <= avail - headerSize;
    }
    // Run-length data is bounded by the pixel count it may expand to.
    return std::uint64_t(width) * std::uint64_t(height) <= 64ull * 1024 * 1024;
}

PrecheckResult fail(PrecheckResult r, PrecheckStatus status, const char* reason)
{
    r.status = status;
    r.reason = reason;
    return r;
}

} // namespace

bool looksLikeWmf(const unsigned char* data, std::size_t size)
{
    if (!data)
        return false;
    return isPlaceableMagic(data, size) || isStandardHeader(data, size);
}

PrecheckResult precheckWmf(const unsigned char* data, std::size_t size)
{
    PrecheckResult r;
    if (!looksLikeWmf(data, size))
        return fail(r, PrecheckStatus::NotMetafile, "no metafile header");

    std::size_t off = 0;
    if (isPlaceableMagic(data, size)) {
        if (size < kPlaceableSize)
            return fail(r, PrecheckStatus::Damaged, "placeable header cut short");
        r.placeable = true;
        r.frameLeft = s16(data + 6);
        r.frameTop = s16(data + 8);
        r.frameRight = s16(data + 10);
        r.frameBottom = s16(data + 12);
        r.unitsPerInch = u16(data + 14);
        const int w = std::abs(r.frameRight - r.frameLeft);
        const int h = std::abs(r.frameBottom - r.frameTop);
        if (r.unitsPerInch == 0)
            return fail(r, PrecheckStatus::Damaged, "zero units per inch");
        if (w == 0 || h == 0)
            return fail(r, PrecheckStatus::Damaged, "empty frame");
        double nw = std::max(1.0, std::round(w * 96.0 / r.unitsPerInch));
        double nh = std::max(1.0, std::round(h * 96.0 / r.unitsPerInch));
        const double longest = std::max(nw, nh);
        if (longest > kMaxNaturalSide) {
            nw = std::max(1.0, std::round(nw * kMaxNaturalSide / longest));
            nh = std::max(1.0, std::round(nh * kMaxNaturalSide / longest));
        }
        r.naturalWidth = int(nw);
        r.naturalHeight = int(nh);
        off = kPlaceableSize;
    }
    r.headerOffset = off;

    if (size - off < kStandardHeaderSize)
        return fail(r, PrecheckStatus::Damaged, "standard header cut short");
    const unsigned char* h = data + off;
    if (!isStandardHeader(h, size - off))
        return fail(r, PrecheckStatus::Damaged, "bad standard header");

    // Sizes in the header are in 16-bit words.
    const std::uint64_t bodyBytes = size - off;
    const std::uint64_t fileBytes = std::uint64_t(u32(h + 6)) * 2;
    const std::uint64_t maxRecordBytes = std::uint64_t(u32(h + 12)) * 2;
    // Some writers count the placeable header in the file size too: a size
    // beyond the file is taken when the records end in a well-formed
    // end-of-file record inside it.
    const bool sizeOverstated = fileBytes > bodyBytes;
    if (maxRecordBytes > bodyBytes - kStandardHeaderSize)
        return fail(r, PrecheckStatus::Damaged, "header claims a record larger than the file");
    if (maxRecordBytes < 6)
        return fail(r, PrecheckStatus::Damaged, "header's largest record is too small");

    std::size_t pos = off + kStandardHeaderSize;
    while (true) {
        if (size - pos < 6)
            return fail(r, PrecheckStatus::Damaged, "records run past the end of the file");
        const std::uint64_t recordBytes = std::uint64_t(u32(data + pos)) * 2;
        const std::uint16_t function = u16(data + pos + 4);
        ++r.recordCount;
        if (function == 0) {
            // The end-of-file record; its size word is not always 3.
            if (sizeOverstated && recordBytes != 6)
                return fail(r, PrecheckStatus::Damaged, "header claims more bytes than the file holds");
            r.recordsEnd = pos + 6;
            break;
        }
        if (recordBytes < 6)
            return fail(r, PrecheckStatus::Damaged, "record shorter than its own header");
        if (recordBytes > maxRecordBytes)
            return fail(r, PrecheckStatus::Damaged, "record larger than the header's largest record");
        if (recordBytes > size - pos)
            return fail(r, PrecheckStatus::Damaged, "record runs past the end of the file");
        // A pen's width cannot be negative; a player that takes its size at
        // face value spins for minutes drawing with it.
        if (function == 0x02FA && recordBytes >= 12 && s16(data + pos + 8) < 0)
            return fail(r, PrecheckStatus::Damaged, "pen with a negative width");
        // A pattern brush of BS_PATTERN may carry an old-style bitmap (a
        // Bitmap16, whose first word is its type, 0) instead of a
        // device-independent one; the render helper reads that on its own.
        const bool oldBitmap = function == 0x0142 && recordBytes >= 20 && u16(data + pos + 6) == 3 &&
                               u16(data + pos + 10) == 0 && !isDibHeaderSize(u32(data + pos + 10));
        if (oldBitmap && !plausibleBitmap16(data + pos + 10, recordBytes - 10))
            return fail(r, PrecheckStatus::Damaged, "bitmap header does not fit its record");
        if (const std::size_t dib = oldBitmap ? 0 : dibOffset(function, recordBytes); dib != 0) {
            if (dib >= recordBytes || !plausibleDib(data + pos + dib, recordBytes - dib))
                return fail(r, PrecheckStatus::Damaged, "bitmap header does not fit its record");
        }
        pos += std::size_t(recordBytes);
    }
    r.status = PrecheckStatus::Ok;
    r.reason = "";
    return r;
}

} // namespace mf::wmf
