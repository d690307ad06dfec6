#include "WmfDib.h"

#include <cstdint>
#include <vector>

namespace mf::wmf {

namespace {

std::uint16_t u16(const unsigned char* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t u32(const unsigned char* p)
{
    return std::uint32_t(u16(p)) | (std::uint32_t(u16(p + 2)) << 16);
}

// A channel of a bit-field pixel scaled to 0..255.
struct Field {
    int shift = 0;
    int bits = 0;
    std::uint32_t mask = 0;
    explicit Field(std::uint32_t m = 0) : mask(m)
    {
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
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width * height > maxPixels)
        return {};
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
        std::size_t n = used && used <= (1u << bits) ? used : (1u << bits);
        if (headerSize == 12)
            n = 1u << bits;
        if (length < at + n * paletteEntry)
            return {};
        palette.resize(256, qRgb(0, 0, 0));
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char* e = dib + at + i * paletteEntry;
            palette[i] = qRgb(e[2], e[1], e[0]);
        }
        at += n * paletteEntry;
    } else if (bits != 16 && bits != 24 && bits != 32) {
        return {};
    }

    const std::size_t stride = ((std::size_t(width) * bits + 31) / 32) * 4;
    if (at > length || (length - at) / stride < std::size_t(height))
        return {};
    QImage out(int(width), int(height), QImage::Format_RGB32);
    if (out.isNull())
        return {};
    const int w = int(width);
    for (int y = 0; y < int(height); ++y) {
        const unsigned char* row = dib + at + stride * std::size_t(topDown ? y : int(height) - 1 - y);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        switch (bits) {
        case 1:
            for (int x = 0; x < w; ++x)
                line[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int x = 0; x < w; ++x)
                line[x] = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
            break;
        case 8:
            for (int x = 0; x < w; ++x)
                line[x] = palette[row[x]];
            break;
        case 16:
            for (int x = 0; x < w; ++x) {
                const std::uint32_t px = u16(row + 2 * x);
                line[x] = qRgb(r.value(px), g.value(px), b.value(px));
            }
            break;
        case 24:
            for (int x = 0; x < w; ++x)
                line[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            break;
        default:
            if (compression == 0) {
                for (int x = 0; x < w; ++x)
                    line[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
            } else {
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t px = u32(row + 4 * x);
                    line[x] = qRgb(r.value(px), g.value(px), b.value(px));
                }
            }
            break;
        }
    }
    return out;
}

} // namespace mf::wmf
