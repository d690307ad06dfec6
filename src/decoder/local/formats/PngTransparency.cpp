/*
 * Walks a PNG's chunks to read or cut out its tRNS key, and sets the alpha of decoded pixels from
 * such a key. deepKey finds the key, withoutKey gives a file to decode without it, and applied
 * puts the transparency on the result. Both walks start after the 8-byte signature and go no
 * further than the first IDAT.
 */
#include "decoder/local/formats/PngTransparency.h"

#include "decoder/local/formats/ByteView.h"

namespace mf::formats {

bool PngTransparency::isDeepGreyOrTruecolour(QByteArrayView head)
{
    const ByteView b(head);
    if (!b.equals(0, "\x89PNG\r\n\x1a\n") || !b.equals(12, "IHDR") || !b.has(8, 25))
        return false;
    // Signature, chunk length and type, width and height take 24 bytes, so depth and colour type
    // stand at 24 and 25.
    const uint depth = b.u8(24), colour = b.u8(25);
    return depth == 16 && (colour == 0 || colour == 2);
}

std::optional<PngTransparency::Key> PngTransparency::deepKey(QByteArrayView head)
{
    const ByteView b(head);
    if (!isDeepGreyOrTruecolour(head))
        return std::nullopt;
    const uint colour = b.u8(25);
    for (qint64 at = 8; b.has(at, 12);) {
        const qint64 length = b.be32(at);
        if (b.equals(at + 4, "IDAT") || length > b.size())
            return std::nullopt;
        if (b.equals(at + 4, "tRNS")) {
            const qint64 data = at + 8;
            if (colour == 0 && length == 2 && b.has(data, 2))
                return Key{quint16(b.be16(data)), quint16(b.be16(data)), quint16(b.be16(data))};
            if (colour == 2 && length == 6 && b.has(data, 6))
                return Key{quint16(b.be16(data)), quint16(b.be16(data + 2)), quint16(b.be16(data + 4))};
            return std::nullopt;
        }
        // Length, type and CRC take 12 bytes: an IHDR of 13 leads from 8 to 33.
        at += 12 + length;
    }
    return std::nullopt;
}

QByteArray PngTransparency::withoutKey(QByteArrayView png)
{
    const ByteView b(png);
    for (qint64 at = 8; b.has(at, 12);) {
        const qint64 length = b.be32(at);
        if (!b.has(at, 12 + length) || b.equals(at + 4, "IDAT"))
            break;
        // Each chunk has its own checksum, so the others stay valid when one is cut out whole.
        if (b.equals(at + 4, "tRNS"))
            return png.first(at).toByteArray() + png.sliced(at + 12 + length).toByteArray();
        at += 12 + length;
    }
    return png.toByteArray();
}

QImage PngTransparency::applied(const QImage& image, const Key& key)
{
    // Compared at 16 bits, since at 8 bits neighbouring colours would merge with the key.
    QImage out = image.convertToFormat(QImage::Format_RGBA64);
    for (int y = 0; y < out.height(); ++y) {
        auto* px = reinterpret_cast<QRgba64*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const bool clear = px[x].red() == key.red && px[x].green() == key.green && px[x].blue() == key.blue;
            px[x].setAlpha(clear ? 0 : 65535);
        }
    }
    return out;
}

} // namespace mf::formats
