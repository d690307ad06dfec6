/*
 * Rebuilds a palette bitmap that has an OS/2 header as one with a 40-byte Windows header, copying
 * the pixel bytes as they stand. Both entry points share one header reader, so a file accepted by
 * its first bytes can still yield nothing once its size, palette and pixel offset are checked. The
 * new file is written front to back, so the order of the appends is its layout.
 */
#include "decoder/local/formats/BmpOs2.h"

#include "decoder/local/formats/ByteView.h"

#include <QtEndian>

#include <algorithm>

namespace mf::formats {

namespace {

struct Os2Header {
    quint32 size = 0;
    qint64 width = 0, height = 0;
    uint bits = 0;
    quint32 compression = 0;
    quint32 colours = 0; // 0: as many as the palette's room holds
    qint64 pixelsAt = 0;
};

bool readOs2(const ByteView& b, Os2Header& h)
{
    if (!b.equals(0, "BM") || !b.has(14, 12))
        return false;
    h.size = b.le32(14);
    h.pixelsAt = b.le32(10);
    if (h.size == 12) {
        h.width = b.le16(18);
        h.height = qint16(b.le16(20));
        h.bits = b.le16(24);
    } else if (h.size == 16 || h.size == 64) {
        // Checked again for the longer headers, because a read past the end gives zero instead of
        // an error.
        if (!b.has(14, h.size))
            return false;
        h.width = qint32(b.le32(18));
        h.height = qint32(b.le32(22));
        h.bits = b.le16(28);
        if (h.size == 64) {
            h.compression = b.le32(30);
            h.colours = b.le32(46);
        }
    } else {
        return false;
    }
    // Compressions 0 to 2 (none, RLE8, RLE4) have the same numbers in a Windows header, so the
    // value can be copied unchanged.
    return (h.bits == 1 || h.bits == 4 || h.bits == 8) && h.compression <= 2;
}

void putLe32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putLe16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

} // namespace

bool BmpOs2::applies(QByteArrayView head)
{
    Os2Header h;
    return readOs2(ByteView(head), h);
}

std::optional<QByteArray> BmpOs2::asWindowsBmp(QByteArrayView bmp)
{
    const ByteView b(bmp);
    Os2Header h;
    if (!readOs2(b, h) || h.width <= 0 || h.height == 0)
        return std::nullopt;
    const int entry = h.size == 12 ? 3 : 4;
    const qint64 paletteAt = 14 + qint64(h.size);
    if (h.pixelsAt < paletteAt || h.pixelsAt > b.size())
        return std::nullopt;
    const qint64 room = (h.pixelsAt - paletteAt) / entry;
    const qint64 most = qint64(1) << h.bits;
    // A count of zero, or one above what the depth allows, becomes the full palette, and the room
    // before the pixels caps it. A 64-byte header puts the palette at 78: with 8 bits, count 0 and
    // pixels at 142, min(256, 64 / 4) gives 16 colours.
    const qint64 colours = std::min(h.colours && h.colours <= most ? qint64(h.colours) : most, room);
    if (colours <= 0)
        return std::nullopt;
    QByteArray out("BM");
    const qint64 pixels = b.size() - h.pixelsAt;
    // The pixels move with the new header and palette: 16 colours put them at 14 + 40 + 64 = 118.
    const qint64 offset = 14 + 40 + colours * 4;
    putLe32(out, quint32(offset + pixels));
    putLe32(out, 0);
    putLe32(out, quint32(offset));
    putLe32(out, 40);
    putLe32(out, quint32(qint32(h.width)));
    putLe32(out, quint32(qint32(h.height)));
    putLe16(out, 1);
    putLe16(out, quint16(h.bits));
    putLe32(out, h.compression);
    putLe32(out, 0);
    putLe32(out, 2835);
    putLe32(out, 2835);
    putLe32(out, quint32(colours));
    putLe32(out, 0);
    for (qint64 i = 0; i < colours; ++i) {
        const qint64 at = paletteAt + i * entry;
        out.append(char(b.u8(at)));
        out.append(char(b.u8(at + 1)));
        out.append(char(b.u8(at + 2)));
        out.append('\0');
    }
    out.append(bmp.sliced(h.pixelsAt).toByteArray());
    return out;
}

} // namespace mf::formats
