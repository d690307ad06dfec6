/*
 * Turns a packed bitmap (header, optional masks, palette, rows) into a QImage, and separately
 * reads the size its header gives. decodeDib works front to back with one running offset, which
 * must have passed the masks and the palette before the rows are located. The pixel loop has no
 * bounds checks of its own, so the length tests ahead of it have to stay there. The size has its
 * own function because a sampled image holds fewer pixels than the header states, and the painter
 * layer keeps both.
 */
#include "WmfDib.h"
#include "wmfcommon/LittleEndian.h"

#include <cstdint>
#include <vector>

namespace mf::wmf {

namespace {

// A channel of a bit-field pixel scaled to 0..255.
struct Field {
    int shift = 0;
    int bits = 0;
    std::uint32_t mask = 0;
    explicit Field(std::uint32_t m = 0) : mask(m)
    {
        // A zero mask has no set bit, so the shift loop below would never end.
        if (!m)
            return;
        while (!(m & 1)) {
            m >>= 1;
            ++shift;
        }
        while (m & 1) {
            m >>= 1;
            ++bits;
        }
    }
    int value(std::uint32_t px) const
    {
        if (!bits)
            return 0;
        // Rounds to the nearest of 256 levels. For mask 0x7C00 (shift 10, 5 bits) a raw 16 gives
        // (16 * 255 + 15) / 31 = 132, and 31 gives 255. The product is 64-bit because a wide mask
        // would overflow 32 bits.
        const std::uint32_t v = (px & mask) >> shift;
        const std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
        return int((std::uint64_t(v) * 255 + max / 2) / max);
    }
};

} // namespace

QImage decodeDib(const unsigned char* dib, std::size_t length, qint64 maxPixels)
{
    if (!dib || length < 12)
        return {};
    const std::uint32_t headerSize = u32(dib);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0, used = 0;
    std::size_t paletteEntry = 4;
    if (headerSize == 12) {
        width = u16(dib + 4);
        height = std::int16_t(u16(dib + 6));
        bits = u16(dib + 10);
        paletteEntry = 3;
    } else if (headerSize >= 40 && headerSize <= 124 && length >= headerSize) {
        width = std::int32_t(u32(dib + 4));
        height = std::int32_t(u32(dib + 8));
        bits = u16(dib + 14);
        compression = u32(dib + 16);
        used = u32(dib + 32);
    } else {
        return {};
    }
    // A negative height marks rows stored top first. The 64-bit type lets even the lowest 32-bit
    // value be negated.
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || maxPixels <= 0)
        return {};
    // Bitmaps of more pixels are read at every step-th pixel of every
    // step-th row: as many as can be shown, in bounded memory.
    int step = 1;
    // With a limit of 16777216, 10000 x 10000 needs step 3: step 2 still leaves 5000 * 5000 = 25
    // million, step 3 gives 3333 * 3333.
    while ((width / step) * (height / step) > maxPixels)
        ++step;
    if (compression != 0 && compression != 3)
        return {};
    if (compression == 3 && bits != 16 && bits != 32)
        return {};

    std::size_t at = headerSize;
    Field r, g, b;
    if (bits == 16) {
        r = Field(0x7C00);
        g = Field(0x03E0);
        b = Field(0x001F);
    } else if (bits == 32) {
        r = Field(0xFF0000);
        g = Field(0x00FF00);
        b = Field(0x0000FF);
    }
    if (compression == 3) {
        // The masks follow a 40-byte header; later headers hold them.
        if (headerSize == 40) {
            if (length < at + 12)
                return {};
            r = Field(u32(dib + at));
            g = Field(u32(dib + at + 4));
            b = Field(u32(dib + at + 8));
            at += 12;
        } else if (length >= 52) {
            r = Field(u32(dib + 40));
            g = Field(u32(dib + 44));
            b = Field(u32(dib + 48));
        }
    }

    std::vector<QRgb> palette;
    if (bits <= 8) {
        if (bits != 1 && bits != 4 && bits != 8)
            return {};
        // A count of zero or one above the depth's maximum means a full table: at 4 bits, 0 and
        // 300 both give 16 entries, 5 gives 5.
        std::size_t n = used && used <= (1u << bits) ? used : (1u << bits);
        if (headerSize == 12)
            n = 1u << bits;
        if (length < at + n * paletteEntry)
            return {};
        // Sized for every 8-bit index, so the pixel loop can look colours up unchecked.
        palette.resize(256, qRgb(0, 0, 0));
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char* e = dib + at + i * paletteEntry;
            palette[i] = qRgb(e[2], e[1], e[0]);
        }
        at += n * paletteEntry;
    } else if (bits != 16 && bits != 24 && bits != 32) {
        return {};
    }

    // Rows are padded to four bytes: 5 pixels at 24 bits take 15 bytes, stored as 16.
    const std::size_t stride = ((std::size_t(width) * bits + 31) / 32) * 4;
    // The offset is tested first since the unsigned subtraction would wrap; dividing avoids an
    // overflowing stride * height.
    if (at > length || (length - at) / stride < std::size_t(height))
        return {};
    // Rounded up to count the first pixel of a partial step: width 10 at step 3 reads columns 0,
    // 3, 6 and 9.
    const int w = int((width + step - 1) / step), h = int((height + step - 1) / step);
    QImage out(w, h, QImage::Format_RGB32);
    if (out.isNull())
        return {};
    for (int y = 0; y < h; ++y) {
        const std::int64_t sy = std::int64_t(y) * step;
        const unsigned char* row = dib + at + stride * std::size_t(topDown ? sy : height - 1 - sy);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(x) * step;
            switch (bits) {
            case 1:
                // The leftmost pixel is the highest bit: pixel 10 is bit 5 of byte 1.
                line[x] = palette[(row[i >> 3] >> (7 - (i & 7))) & 1];
                break;
            case 4:
                line[x] = palette[(row[i >> 1] >> ((i & 1) ? 0 : 4)) & 0xF];
                break;
            case 8:
                line[x] = palette[row[i]];
                break;
            case 16: {
                const std::uint32_t px = u16(row + 2 * i);
                line[x] = qRgb(r.value(px), g.value(px), b.value(px));
                break;
            }
            case 24:
                line[x] = qRgb(row[3 * i + 2], row[3 * i + 1], row[3 * i]);
                break;
            default:
                if (compression == 0) {
                    line[x] = qRgb(row[4 * i + 2], row[4 * i + 1], row[4 * i]);
                } else {
                    const std::uint32_t px = u32(row + 4 * i);
                    line[x] = qRgb(r.value(px), g.value(px), b.value(px));
                }
                break;
            }
        }
    }
    return out;
}

QSize dibSize(const unsigned char* dib, std::size_t length)
{
    // Twelve bytes reach the end of the height field in both header kinds.
    if (!dib || length < 12)
        return {};
    const std::uint32_t headerSize = u32(dib);
    qint64 w = 0, h = 0;
    if (headerSize == 12) {
        w = u16(dib + 4);
        h = std::int16_t(u16(dib + 6));
    } else if (headerSize >= 40 && length >= 12) {
        w = std::int32_t(u32(dib + 4));
        h = std::int32_t(u32(dib + 8));
    }
    h = h < 0 ? -h : h;
    // readBitmap stores the sides in 16 bits and drops a bitmap whose size comes back empty.
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF)
        return {};
    return QSize(int(w), int(h));
}

} // namespace mf::wmf
