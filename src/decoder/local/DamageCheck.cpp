#include "decoder/local/DamageCheck.h"

#include "core/NativeFs.h"
#include "decoder/local/formats/ModernFormats.h"

#include <QString>

#include <cstring>

namespace mf {

namespace {

using Verdict = PictureCheck::Verdict;

constexpr int kHarmlessJpegTrailingBytes = 16;

// A walk's window, kept for the thread's next walk: a thumbnail build walks
// a file after another, and a window already in the processor's cache takes
// the file's bytes faster than fresh memory.
thread_local QByteArray t_spareWindow;

// Bounds-checked little- and big-endian reads over the file's bytes: either
// bytes in memory, or a file read through a window that moves with the walk,
// so a large file is never held in memory. A read that comes up short (the
// file shrank under us) reads as zeros and marks the walk as cut short.
class Bytes {
public:
    explicit Bytes(QByteArrayView v) : d_(reinterpret_cast<const uchar*>(v.data())), n_(v.size()), winLen_(v.size()) {}
    Bytes(int fd, qint64 size) : fd_(fd), n_(size) { window_.swap(t_spareWindow); }
    ~Bytes()
    {
        if (fd_ >= 0 && window_.size() >= t_spareWindow.size())
            window_.swap(t_spareWindow);
    }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    qint64 size() const { return n_; }
    bool readFailed() const { return failed_; }
    bool has(qint64 pos, qint64 count) const { return pos >= 0 && count >= 0 && pos <= n_ && count <= n_ - pos; }
    uint u8(qint64 pos) const { return *at(pos, 1); }
    uint le16(qint64 pos) const
    {
        const uchar* p = at(pos, 2);
        return p[0] | (uint(p[1]) << 8);
    }
    quint32 le32(qint64 pos) const { return le16(pos) | (quint32(le16(pos + 2)) << 16); }
    uint be16(qint64 pos) const
    {
        const uchar* p = at(pos, 2);
        return (uint(p[0]) << 8) | p[1];
    }
    quint32 be32(qint64 pos) const { return (quint32(be16(pos)) << 16) | be16(pos + 2); }
    // The position of the next 0xff at or after pos, or size() when there is none.
    qint64 nextFF(qint64 pos) const
    {
        while (pos < n_) {
            const uchar* p = at(pos, 1);
            const qint64 left = winStart_ + winLen_ - pos;
            if (const void* hit = std::memchr(p, 0xff, size_t(left)))
                return pos + (static_cast<const uchar*>(hit) - p);
            pos += left;
        }
        return n_;
    }
    bool startsWith(QByteArrayView sig) const
    {
        return n_ >= sig.size() && QByteArrayView(reinterpret_cast<const char*>(at(0, sig.size())), sig.size()) == sig;
    }
    // The whole file is a beginning of the signature (at least minLength long).
    bool isPrefixOf(QByteArrayView sig, qint64 minLength) const
    {
        return n_ >= minLength && n_ < sig.size() &&
               QByteArrayView(reinterpret_cast<const char*>(at(0, n_)), n_) == sig.first(n_);
    }

private:
    static constexpr qint64 kWindow = 64 * 1024;

    // The bytes [pos, pos + count) (count at most a few bytes, or a head
    // shorter than any signature); callers have checked has(pos, count).
    const uchar* at(qint64 pos, qint64 count) const
    {
        if (pos < winStart_ || pos + count > winStart_ + winLen_)
            fill(pos);
        return d_ + (pos - winStart_);
    }
    void fill(qint64 pos) const
    {
        const qint64 want = qMin(kWindow, n_ - pos);
        if (window_.size() < want)
            window_.resize(want); // a small file needs no more than itself
        const qint64 got = native::readAt(fd_, window_.data(), want, pos);
        if (got < want) {
            std::memset(window_.data() + got, 0, size_t(want - got));
            failed_ = true;
        }
        d_ = reinterpret_cast<const uchar*>(window_.constData());
        winStart_ = pos;
        winLen_ = want;
    }

    int fd_ = -1;
    mutable QByteArray window_;
    mutable const uchar* d_ = nullptr;
    qint64 n_;
    mutable qint64 winStart_ = 0;
    mutable qint64 winLen_ = 0;
    mutable bool failed_ = false;
};

PictureCheck result(Verdict v, QSize size = {}, int index = 0)
{
    return PictureCheck{v, size, index};
}

bool overBudget(qint64 w, qint64 h, qint64 maxPixels)
{
    return w > 0 && h > 0 && (w > maxPixels / h);
}

const QByteArrayView kPngSignature("\x89PNG\r\n\x1a\n", 8);
const QByteArrayView kRiff("RIFF");
const QByteArrayView kGif87("GIF87a");
const QByteArrayView kGif89("GIF89a");
const QByteArrayView kJpegSoi("\xff\xd8\xff", 3);
const QByteArrayView kIcoHeader("\0\0\1\0", 4);

bool isBmpHeaderSize(quint32 n)
{
    switch (n) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        return true;
    default:
        return false;
    }
}

// ---- BMP -------------------------------------------------------------------

// Walks an RLE4/RLE8 stream to its end-of-bitmap code, keeping the place it
// draws at inside the picture: a run past a row's end, a jump past the
// picture or pixels below its last row make the file damaged (readers would
// show garbage or read outside their rows).
Verdict walkBmpRle(const Bytes& b, qint64 pos, bool rle8, qint64 width, qint64 height)
{
    qint64 x = 0, y = 0;
    while (true) {
        if (!b.has(pos, 2))
            return Verdict::Truncated;
        const uint count = b.u8(pos);
        const uint code = b.u8(pos + 1);
        pos += 2;
        if (count > 0) { // an encoded run
            x += count;
            if (x > width || y >= height)
                return Verdict::Damaged;
            continue;
        }
        if (code == 0) { // end of line
            x = 0;
            if (++y > height)
                return Verdict::Damaged;
            continue;
        }
        if (code == 1)
            return Verdict::Sound; // end of bitmap
        if (code == 2) {           // delta
            if (!b.has(pos, 2))
                return Verdict::Truncated;
            x += b.u8(pos);
            y += b.u8(pos + 1);
            pos += 2;
            if (x > width || y > height)
                return Verdict::Damaged;
            continue;
        }
        x += code;
        if (x > width || y >= height)
            return Verdict::Damaged;
        qint64 literal = rle8 ? code : (code + 1) / 2;
        literal += literal & 1; // absolute runs are padded to a 16-bit boundary
        if (!b.has(pos, literal))
            return Verdict::Truncated;
        pos += literal;
    }
}

PictureCheck checkBmp(const Bytes& b, qint64 maxPixels)
{
    if (!b.has(0, 18))
        return result(Verdict::Truncated);
    const quint32 headerSize = b.le32(14);
    if (!isBmpHeaderSize(headerSize))
        return result(Verdict::Damaged);
    if (!b.has(14, headerSize))
        return result(Verdict::Truncated);
    const quint32 offBits = b.le32(10);

    qint64 width, height;
    uint bpp;
    quint32 compression = 0;
    quint32 colorsUsed = 0;
    int paletteEntrySize = 4;
    if (headerSize == 12) {
        width = b.le16(18);
        height = b.le16(20);
        bpp = b.le16(24);
        paletteEntrySize = 3;
    } else {
        width = qint32(b.le32(18));
        height = qint32(b.le32(22));
        bpp = b.le16(28);
        if (headerSize >= 20)
            compression = b.le32(30);
        if (headerSize >= 36)
            colorsUsed = b.le32(46);
    }
    if (width <= 0 || height == 0 || height == qint64(INT32_MIN))
        return result(Verdict::Damaged);
    // Compressed rows go from the bottom up only.
    if (height < 0 && (compression == 1 || compression == 2))
        return result(Verdict::Damaged);
    height = qAbs(height);
    if (overBudget(width, height, maxPixels))
        return result(Verdict::TooLarge, {});
    const QSize size{int(width), int(height)};

    // Where the pixels start: the declared offset, or straight after the
    // header, masks and palette when the offset is missing.
    qint64 dataStart = offBits;
    if (dataStart < 14 + qint64(headerSize)) {
        dataStart = 14 + qint64(headerSize);
        if (headerSize == 40 && compression == 3)
            dataStart += 12;
        if (bpp <= 8)
            dataStart += qint64(colorsUsed ? qMin<quint32>(colorsUsed, 256) : (1u << bpp)) * paletteEntrySize;
    }

    switch (compression) {
    case 0: // plain rows
    case 3: // bit fields
    case 6: {
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
            return result(Verdict::Damaged, size);
        const qint64 rowBits = width * bpp;
        const qint64 stride = ((rowBits + 31) / 32) * 4;
        // The last row's padding may be missing; its pixels may not.
        const qint64 needed = stride * (height - 1) + (rowBits + 7) / 8;
        if (!b.has(dataStart, needed))
            return result(Verdict::Truncated, size);
        return result(Verdict::Sound, size);
    }
    case 1:
    case 2:
        if ((compression == 1 && bpp != 8) || (compression == 2 && bpp != 4))
            return result(Verdict::Damaged, size);
        return result(walkBmpRle(b, dataStart, compression == 1, width, height), size);
    default:
        // JPEG or PNG inside a bitmap, or an unknown method: left to the reader.
        return result(b.has(dataStart, 1) ? Verdict::Sound : Verdict::Truncated, size);
    }
}

// ---- GIF -------------------------------------------------------------------

// Skips a chain of data sub-blocks; returns the position after the terminator or -1.
qint64 skipSubBlocks(const Bytes& b, qint64 pos)
{
    while (b.has(pos, 1)) {
        const uint len = b.u8(pos);
        pos += 1 + len;
        if (len == 0)
            return pos;
    }
    return -1;
}

PictureCheck checkGif(const Bytes& b, qint64 maxPixels)
{
    if (!b.has(0, 13))
        return result(Verdict::Truncated);
    const qint64 width = b.le16(6);
    const qint64 height = b.le16(8);
    if (overBudget(width, height, maxPixels))
        return result(Verdict::TooLarge);
    QSize size{int(width), int(height)};
    const uint flags = b.u8(10);
    qint64 pos = 13;
    if (flags & 0x80)
        pos += 3 * (qint64(2) << (flags & 7));
    int images = 0;
    while (true) {
        if (!b.has(pos, 1))
            return result(Verdict::Truncated, size);
        const uint block = b.u8(pos);
        if (block == 0x3b) // trailer
            return result(images > 0 ? Verdict::Sound : Verdict::Damaged, size);
        if (block == 0x21) { // extension: label, then sub-blocks
            pos = skipSubBlocks(b, pos + 2);
        } else if (block == 0x2c) { // image descriptor
            if (!b.has(pos, 11))
                return result(Verdict::Truncated, size);
            const qint64 fw = b.le16(pos + 5);
            const qint64 fh = b.le16(pos + 7);
            if (overBudget(fw, fh, maxPixels))
                return result(Verdict::TooLarge, size);
            if (images == 0 && size.isEmpty())
                size = QSize(int(fw), int(fh));
            const uint imageFlags = b.u8(pos + 9);
            pos += 10;
            if (imageFlags & 0x80)
                pos += 3 * (qint64(2) << (imageFlags & 7));
            if (!b.has(pos, 1))
                return result(Verdict::Truncated, size);
            const uint minCodeSize = b.u8(pos);
            if (minCodeSize < 1 || minCodeSize > 11)
                return result(Verdict::Damaged, size);
            pos = skipSubBlocks(b, pos + 1);
            ++images;
        } else {
            return result(Verdict::Damaged, size);
        }
        if (pos < 0)
            return result(Verdict::Truncated, size);
    }
}

// ---- JPEG ------------------------------------------------------------------

bool isStartOfFrame(uint marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

PictureCheck checkJpeg(const Bytes& b, qint64 maxPixels)
{
    qint64 pos = 2;
    QSize size;
    bool sawFrame = false;
    bool sawScan = false;
    while (true) {
        if (!b.has(pos, 2))
            return result(Verdict::Truncated, size);
        if (b.u8(pos) != 0xff)
            return result(Verdict::Damaged, size);
        while (b.has(pos, 1) && b.u8(pos) == 0xff)
            ++pos; // fill bytes
        if (!b.has(pos, 1))
            return result(Verdict::Truncated, size);
        const uint marker = b.u8(pos++);
        if (marker == 0xd9) // end of image
            return result(sawScan ? Verdict::Sound : Verdict::Damaged, size);
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // markers without a segment
        if (marker == 0x00 || marker == 0xd8)
            return result(Verdict::Damaged, size);
        if (!b.has(pos, 2))
            return result(Verdict::Truncated, size);
        const qint64 length = b.be16(pos);
        if (length < 2)
            return result(Verdict::Damaged, size);
        if (!b.has(pos, length))
            return result(Verdict::Truncated, size);
        if (isStartOfFrame(marker)) {
            if (length < 8)
                return result(Verdict::Damaged, size);
            const qint64 h = b.be16(pos + 3);
            const qint64 w = b.be16(pos + 5);
            if (w == 0)
                return result(Verdict::Damaged, size);
            if (overBudget(w, h, maxPixels))
                return result(Verdict::TooLarge, size);
            if (!sawFrame)
                size = QSize(int(w), int(h));
            sawFrame = true;
        }
        pos += length;
        if (marker != 0xda)
            continue;
        // Start of scan: skip the entropy-coded data up to the next marker
        // (0xff followed by neither a stuffed zero nor a restart marker).
        if (!sawFrame)
            return result(Verdict::Damaged, size);
        sawScan = true;
        while (true) {
            pos = b.nextFF(pos);
            qint64 next = pos + 1;
            while (b.has(next, 1) && b.u8(next) == 0xff)
                ++next;
            if (!b.has(next, 1))
                return result(Verdict::Truncated, size);
            const uint m = b.u8(next);
            if (m == 0x00 || (m >= 0xd0 && m <= 0xd7)) {
                pos = next + 1;
                continue;
            }
            pos = next - 1; // at the 0xff before the marker
            break;
        }
    }
}

// ---- ICO -------------------------------------------------------------------

PictureCheck checkIco(const Bytes& b, qint64)
{
    if (!b.has(0, 6))
        return result(Verdict::Truncated);
    const qint64 count = b.le16(4);
    if (count == 0)
        return result(Verdict::Damaged);
    const qint64 directoryEnd = 6 + 16 * count;
    if (!b.has(0, directoryEnd))
        return result(Verdict::Truncated);
    int best = -1;
    qint64 bestArea = -1;
    uint bestDepth = 0;
    QSize bestSize;
    for (int i = 0; i < count; ++i) {
        const qint64 e = 6 + 16 * qint64(i);
        const int w = b.u8(e) ? int(b.u8(e)) : 256;
        const int h = b.u8(e + 1) ? int(b.u8(e + 1)) : 256;
        const uint depth = b.le16(e + 6);
        const qint64 bytes = b.le32(e + 8);
        const qint64 offset = b.le32(e + 12);
        if (bytes == 0 || offset < directoryEnd)
            return result(Verdict::Damaged);
        if (!b.has(offset, bytes))
            return result(Verdict::Truncated);
        const qint64 area = qint64(w) * h;
        if (area > bestArea || (area == bestArea && depth > bestDepth)) {
            best = i;
            bestArea = area;
            bestDepth = depth;
            bestSize = QSize(w, h);
        }
    }
    return result(Verdict::Sound, bestSize, best);
}

// ---- PNG -------------------------------------------------------------------

// ---- WebP ------------------------------------------------------------------

// The size the first image chunk declares: VP8X (extended), VP8L (lossless)
// or VP8 (lossy); an empty size when the chunk cannot say.
QSize webpChunkSize(const Bytes& b, quint32 type, qint64 data, qint64 length)
{
    if (type == 0x58385056u && length >= 10) // "VP8X": 24-bit width-1, height-1
        return QSize(int((b.le32(data + 4) & 0xffffff) + 1), int((b.le32(data + 7) & 0xffffff) + 1));
    if (type == 0x4c385056u && length >= 5 && b.u8(data) == 0x2f) { // "VP8L"
        const quint32 bits = b.le32(data + 1);
        return QSize(int((bits & 0x3fff) + 1), int(((bits >> 14) & 0x3fff) + 1));
    }
    if (type == 0x20385056u && length >= 10 && b.u8(data + 3) == 0x9d && b.u8(data + 4) == 0x01 &&
        b.u8(data + 5) == 0x2a) // "VP8 ": a key frame's start code, then the size
        return QSize(int(b.le16(data + 6) & 0x3fff), int(b.le16(data + 8) & 0x3fff));
    return {};
}

PictureCheck checkWebp(const Bytes& b, qint64 maxPixels)
{
    if (!b.has(0, 12))
        return result(Verdict::Truncated);
    const qint64 riffEnd = 8 + qint64(b.le32(4));
    if (riffEnd < 12 + 8)
        return result(Verdict::Damaged);
    if (!b.has(0, riffEnd))
        return result(Verdict::Truncated);
    QSize size;
    for (qint64 pos = 12; pos < riffEnd;) {
        if (pos + 8 > riffEnd)
            return result(Verdict::Damaged, size);
        const quint32 type = b.le32(pos);
        const qint64 length = b.le32(pos + 4);
        if (pos + 8 + length > riffEnd)
            return result(Verdict::Truncated, size);
        if (size.isEmpty() && pos == 12) {
            size = webpChunkSize(b, type, pos + 8, length);
            if (size.isEmpty())
                return result(Verdict::Damaged);
            if (overBudget(size.width(), size.height(), maxPixels))
                return result(Verdict::TooLarge);
        }
        pos += 8 + length + (length & 1);
    }
    return result(Verdict::Sound, size);
}

PictureCheck checkPng(const Bytes& b, qint64 maxPixels)
{
    qint64 pos = 8;
    QSize size;
    bool first = true;
    while (true) {
        if (!b.has(pos, 8))
            return result(Verdict::Truncated, size);
        const qint64 length = b.be32(pos);
        const quint32 type = b.be32(pos + 4);
        if (length > 0x7fffffff)
            return result(Verdict::Damaged, size);
        if (!b.has(pos + 8, length + 4))
            return result(Verdict::Truncated, size);
        if (first) {
            if (type != 0x49484452u || length < 13) // IHDR
                return result(Verdict::Damaged);
            const qint64 w = b.be32(pos + 8);
            const qint64 h = b.be32(pos + 12);
            if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff)
                return result(Verdict::Damaged);
            if (overBudget(w, h, maxPixels))
                return result(Verdict::TooLarge);
            size = QSize(int(w), int(h));
            first = false;
        }
        if (type == 0x49454e44u) // IEND
            return result(Verdict::Sound, size);
        pos += 12 + length;
    }
}

} // namespace

PictureFormat detectFormat(QByteArrayView bytes)
{
    const Bytes b(bytes);
    if (b.startsWith(kJpegSoi) || b.isPrefixOf(kJpegSoi, 2))
        return PictureFormat::Jpeg;
    if (b.startsWith(kGif87) || b.startsWith(kGif89) || b.isPrefixOf(kGif87, 3) || b.isPrefixOf(kGif89, 3))
        return PictureFormat::Gif;
    if (b.startsWith(kPngSignature) || b.isPrefixOf(kPngSignature, 4))
        return PictureFormat::Png;
    // "RIFF", a size, "WEBP"; a file cut before the form's name counts as one.
    if (b.startsWith(kRiff) && (b.size() < 12 || b.le32(8) == 0x50424557u))
        return PictureFormat::Webp;
    if (b.startsWith("BM") && (b.size() < 18 || isBmpHeaderSize(b.le32(14))))
        return PictureFormat::Bmp;
    // Before the icon: a HEIF file-type box 256 bytes long starts as an icon does.
    if (const PictureFormat f = formats::detectWholeFileFormat(bytes); f != PictureFormat::Unknown)
        return f;
    if (b.startsWith(kIcoHeader) && (b.size() < 6 || b.le16(4) > 0))
        return PictureFormat::Ico;
    return PictureFormat::Unknown;
}

namespace {

PictureCheck checkBytes(PictureFormat format, const Bytes& b, qint64 maxPixels)
{
    switch (format) {
    case PictureFormat::Bmp:
        return checkBmp(b, maxPixels);
    case PictureFormat::Gif:
        return checkGif(b, maxPixels);
    case PictureFormat::Jpeg:
        return checkJpeg(b, maxPixels);
    case PictureFormat::Ico:
        return checkIco(b, maxPixels);
    case PictureFormat::Png:
        return checkPng(b, maxPixels);
    case PictureFormat::Webp:
        return checkWebp(b, maxPixels);
    case PictureFormat::Avif:
    case PictureFormat::Heif:
    case PictureFormat::Jxl:
    case PictureFormat::Tiff:
    case PictureFormat::Svg:
    case PictureFormat::Unknown:
        break;
    }
    return result(Verdict::Damaged);
}

} // namespace

PictureCheck checkPicture(PictureFormat format, QByteArrayView bytes, qint64 maxPixels)
{
    if (formats::isWholeFileFormat(format))
        return formats::checkWholeFile(format, bytes, maxPixels);
    return checkBytes(format, Bytes(bytes), maxPixels);
}

PictureCheck checkPicture(PictureFormat format, int fd, qint64 size, qint64 maxPixels)
{
    if (formats::isWholeFileFormat(format)) {
        // Their checks walk the file in memory, as their decoders read it.
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        const bool whole = native::readAt(fd, bytes.data(), size, 0) == size;
        PictureCheck check =
            formats::checkWholeFile(format, whole ? QByteArrayView(bytes) : QByteArrayView(), maxPixels);
        if (!whole)
            check.verdict = Verdict::Truncated;
        return check;
    }
    const Bytes b(fd, size);
    PictureCheck check = checkBytes(format, b, maxPixels);
    if (b.readFailed())
        check.verdict = Verdict::Truncated;
    return check;
}

bool isJpegDamageWarning(QStringView message)
{
    // A few stray bytes between the last scan and the end marker are common
    // and harmless; many of them mean the scan lost its way in damaged data.
    static const QLatin1StringView extraneous(" extraneous bytes before marker 0xd9");
    if (message.startsWith(u"Corrupt JPEG data: ") && message.endsWith(extraneous, Qt::CaseInsensitive)) {
        const QStringView count = message.sliced(19, message.size() - 19 - extraneous.size());
        bool ok = false;
        const int n = count.toInt(&ok);
        return !ok || n > kHarmlessJpegTrailingBytes;
    }
    return message.startsWith(u"Corrupt JPEG data") || message.startsWith(u"Premature end of JPEG file") ||
           message.startsWith(u"Inconsistent progression sequence") || message.startsWith(u"Invalid SOS parameters") ||
           message.startsWith(u"Application transferred too many");
}

} // namespace mf
