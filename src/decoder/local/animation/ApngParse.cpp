/*
 * Walks a PNG's chunks in file order, recording where each animation frame's image data lies, and
 * rebuilds single frames as PNG streams. In parseApng an fcTL opens a frame, later data chunks add
 * their ranges to it, and the next fcTL or IEND stores it. Only IEND sets `animated` and `sound`,
 * so every earlier return leaves both false. framePng must be given the same file bytes, because
 * frames hold offsets rather than data.
 */
#include "decoder/local/animation/ApngParse.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace mf {

namespace {

// Packs a chunk name as be32 reads it from the file, so names can serve as case labels: "IHDR"
// gives 0x49484452.
constexpr quint32 fourcc(const char (&s)[5])
{
    return (quint32(uchar(s[0])) << 24) | (quint32(uchar(s[1])) << 16) | (quint32(uchar(s[2])) << 8) | uchar(s[3]);
}

// Does no bounds check: the caller must know that four bytes lie at `at`.
quint32 be32(QByteArrayView b, qint64 at)
{
    return qFromBigEndian<quint32>(b.data() + at);
}

quint16 be16(QByteArrayView b, qint64 at)
{
    return qFromBigEndian<quint16>(b.data() + at);
}

// The CRC-32 every PNG chunk ends with (ISO 3309, as in the PNG format).
quint32 crc32Of(QByteArrayView a, QByteArrayView b)
{
    // Built on first use, one entry per byte value, lowest bit first. Entry 128 shifts down to 1
    // in seven steps, and the eighth makes it 0xedb88320.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    // One running value goes through both parts, giving the CRC of type and data joined without
    // copying them together.
    for (QByteArrayView part : {a, b})
        for (char ch : part)
            c = table[(c ^ uchar(ch)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void appendChunk(QByteArray& out, const char* type, QByteArrayView data)
{
    char head[8];
    // The length counts the data alone, while the CRC below covers the type as well.
    qToBigEndian<quint32>(quint32(data.size()), head);
    std::memcpy(head + 4, type, 4);
    out.append(head, 8);
    out.append(data);
    char tail[4];
    qToBigEndian<quint32>(crc32Of(QByteArrayView(type, 4), data), tail);
    out.append(tail, 4);
}

} // namespace

ApngStructure parseApng(QByteArrayView b, qint64 maxPixels)
{
    ApngStructure s;
    static const QByteArrayView signature("\x89PNG\r\n\x1a\n", 8);
    if (!b.startsWith(signature))
        return s;
    qint64 pos = 8;
    quint32 declaredFrames = 0;
    bool sawActl = false, sawImageData = false, inFrame = false;
    ApngFrame current;
    while (true) {
        // Twelve bytes are the smallest chunk: length, type and CRC around no data.
        if (pos + 12 > b.size())
            return s; // cut short
        const qint64 length = be32(b, pos);
        const quint32 type = be32(b, pos + 4);
        const qint64 data = pos + 8;
        // Keeps data and CRC inside the file for all reads below. With 100 bytes and pos 40, data
        // is 48 and length may be at most 48.
        if (length > 0x7fffffff || length > b.size() - data - 4)
            return s;
        switch (type) {
        case fourcc("IHDR"):
            if (length != 13 || pos != 8)
                return s;
            s.ihdr = b.sliced(data, 13).toByteArray();
            s.canvas = QSize(int(be32(b, data)), int(be32(b, data + 4)));
            // The zero tests come first because the last one divides by the height; dividing also
            // avoids multiplying two large sizes.
            if (be32(b, data) == 0 || be32(b, data + 4) == 0 || be32(b, data) > 0x7fffffff ||
                be32(b, data + 4) > 0x7fffffff || qint64(s.canvas.width()) > maxPixels / s.canvas.height())
                return s;
            break;
        case fourcc("acTL"):
            if (length != 8 || sawImageData)
                return s;
            sawActl = true;
            declaredFrames = be32(b, data);
            s.plays = int(std::min<quint32>(be32(b, data + 4), 0x7fffffff));
            break;
        case fourcc("fcTL"): {
            // A non-empty ihdr means the canvas has passed its checks, which the region test below
            // relies on.
            if (length != 26 || s.ihdr.isEmpty())
                return s;
            if (inFrame) {
                if (current.data.empty())
                    return s; // a frame without image data
                s.frames.push_back(current);
            }
            current = ApngFrame();
            const qint64 w = be32(b, data + 4), h = be32(b, data + 8);
            const qint64 x = be32(b, data + 12), y = be32(b, data + 16);
            // The sums are 64-bit: in 32 bits, x = 0xffffffff with w = 2 would wrap to 1 and pass.
            if (w == 0 || h == 0 || x + w > s.canvas.width() || y + h > s.canvas.height())
                return s; // a region outside the canvas
            current.region = QRect(int(x), int(y), int(w), int(h));
            const int num = be16(b, data + 20);
            // A zero denominator counts as 100, so a numerator of 5 gives 50 ms.
            const int den = be16(b, data + 22) ? be16(b, data + 22) : 100;
            current.delayMs = int(qint64(num) * 1000 / den);
            current.dispose = b[data + 24];
            current.blendOver = b[data + 25] == 1;
            if (current.dispose > 2 || uchar(b[data + 25]) > 1)
                return s;
            // The first frame cannot go back to a canvas before it.
            if (s.frames.empty() && current.dispose == 2)
                current.dispose = 1;
            inFrame = true;
            break;
        }
        case fourcc("IDAT"):
            sawImageData = true;
            // Image data before any fcTL belongs to no frame and is left out.
            if (inFrame && s.frames.empty())
                current.data.emplace_back(data, length); // the default image is the first frame
            break;
        case fourcc("fdAT"):
            if (!inFrame || length < 4)
                return s;
            current.data.emplace_back(data + 4, length - 4);
            break;
        case fourcc("IEND"):
            // No fcTL follows the last frame, so it is stored here.
            if (inFrame && !current.data.empty())
                s.frames.push_back(current);
            s.animated = sawActl && !s.frames.empty();
            // Fewer frames than declared are accepted, more are not: with 3 declared, 2 found is
            // sound and 4 is not. A still PNG needs only its IHDR.
            s.sound = !s.ihdr.isEmpty() && (!sawActl || declaredFrames >= s.frames.size());
            return s;
        default:
            // Copied with length and CRC, so framePng can append these chunks unchanged.
            if (!sawImageData && type != fourcc("IHDR"))
                s.shared.append(b.sliced(pos, 12 + length).toByteArray());
            break;
        }
        pos = data + length + 4;
    }
}

QByteArray ApngStructure::framePng(QByteArrayView file, const ApngFrame& frame) const
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    // Only width and height are replaced; the remaining five bytes, such as bit depth and colour
    // type, stay the file's.
    QByteArray header = ihdr;
    qToBigEndian<quint32>(quint32(frame.region.width()), header.data());
    qToBigEndian<quint32>(quint32(frame.region.height()), header.data() + 4);
    appendChunk(out, "IHDR", header);
    out.append(shared);
    // Each range becomes an IDAT in file order, with a fresh CRC since the type of an fdAT
    // changes.
    for (const auto& [offset, length] : frame.data)
        appendChunk(out, "IDAT", file.sliced(offset, length));
    appendChunk(out, "IEND", {});
    return out;
}

} // namespace mf
