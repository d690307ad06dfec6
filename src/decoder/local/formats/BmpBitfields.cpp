#include "decoder/local/formats/BmpBitfields.h"

#include "decoder/local/formats/ByteView.h"

#include <array>
#include <bit>

namespace mf::formats {

namespace {

constexpr quint32 kRgb = 0;
constexpr quint32 kBitfields = 3;
constexpr quint32 kAlphaBitfields = 6;

struct Header {
    qint64 width = 0;
    qint64 height = 0; // negative: the rows go from the top down
    uint bits = 0;
    quint32 compression = 0;
    qint64 pixelsAt = 0;
    std::array<quint32, 4> masks{}; // red, green, blue, alpha
};

bool readHeader(const ByteView& b, Header& h)
{
    if (!b.equals(0, "BM") || !b.has(14, 4))
        return false;
    const quint32 infoSize = b.le32(14);
    // OS/2 headers (12, 16, 64 bytes) know no bit masks.
    if (infoSize < 40 || infoSize > 4096)
        return false;
    h.width = qint32(b.le32(18));
    h.height = qint32(b.le32(22));
    h.bits = b.le16(28);
    h.compression = b.le32(30);
    h.pixelsAt = b.le32(10);
    if (h.bits != 16 && h.bits != 32)
        return false;
    if (h.compression == kRgb) {
        if (h.bits != 16)
            return false; // Qt reads 32-bit BI_RGB right
        h.masks = {0x7c00, 0x03e0, 0x001f, 0};
        return true;
    }
    if (h.compression != kBitfields && h.compression != kAlphaBitfields)
        return false;
    // The masks follow a 40-byte header, or are its own fields in longer ones.
    const bool alpha = h.compression == kAlphaBitfields || infoSize >= 56;
    if (!b.has(54, alpha ? 16 : 12))
        return false;
    h.masks = {b.le32(54), b.le32(58), b.le32(62), alpha ? b.le32(66) : 0};
    return true;
}

// A mask's shift and width; false for one that is not a single run of bits.
bool maskShape(quint32 mask, int& shift, int& width)
{
    if (mask == 0) {
        shift = width = 0;
        return true;
    }
    shift = std::countr_zero(mask);
    width = std::popcount(mask);
    return width == 32 || (mask >> shift) == (quint32(1) << width) - 1;
}

} // namespace

bool BmpBitfields::applies(QByteArrayView head)
{
    Header h;
    return readHeader(ByteView(head), h);
}

QImage BmpBitfields::decode(QByteArrayView bytes, qint64 maxPixels)
{
    const ByteView b(bytes);
    Header h;
    if (!readHeader(b, h))
        return {};
    const qint64 w = h.width, rows = h.height < 0 ? -h.height : h.height;
    if (w <= 0 || rows <= 0 || w > 65535 || rows > 65535 || w * rows > maxPixels)
        return {};
    std::array<int, 4> shift{}, width{};
    quint32 seen = 0;
    for (int c = 0; c < 4; ++c) {
        if (!maskShape(h.masks[c], shift[c], width[c]) || (h.masks[c] & seen) || (h.bits == 16 && h.masks[c] > 0xffff))
            return {};
        seen |= h.masks[c];
    }
    // Each colour has bits of its own (a file with no blue is damaged).
    if (width[0] == 0 || width[1] == 0 || width[2] == 0)
        return {};
    const qint64 stride = ((w * h.bits + 31) / 32) * 4;
    if (h.pixelsAt < 14 || !b.has(h.pixelsAt, stride * rows))
        return {};
    const bool alpha = width[3] > 0;
    QImage image(int(w), int(rows), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // Each channel from its width to 0..255, rounded.
    const auto scaled = [&](quint32 pixel, int c) -> uint {
        if (width[c] == 0)
            return 0;
        const quint64 max = (quint64(1) << width[c]) - 1;
        const quint64 v = (quint64(pixel) & h.masks[c]) >> shift[c];
        return uint((v * 255 + max / 2) / max);
    };
    bool anyAlpha = false;
    for (qint64 y = 0; y < rows; ++y) {
        const qint64 row = h.pixelsAt + (h.height < 0 ? y : rows - 1 - y) * stride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (qint64 x = 0; x < w; ++x) {
            const quint32 pixel = h.bits == 16 ? b.le16(row + x * 2) : b.le32(row + x * 4);
            const uint a = alpha ? scaled(pixel, 3) : 255;
            anyAlpha = anyAlpha || a != 0;
            out[x] = qRgba(int(scaled(pixel, 0)), int(scaled(pixel, 1)), int(scaled(pixel, 2)), int(a));
        }
    }
    if (alpha && !anyAlpha)
        image = image.convertToFormat(QImage::Format_RGB32);
    return image;
}

} // namespace mf::formats
