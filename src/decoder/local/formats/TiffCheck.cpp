/*
 * Walks a TIFF's header, first directory and pixel-data table without decoding a pixel, and gives
 * a verdict plus, once known, the size as shown. The header settles byte order and classic or
 * BigTIFF layout, which the Tiff reader then hides from the rest. Directory entries become Field
 * records whose values are proven to lie inside the file before any is read. Sizes and offsets
 * stay unsigned 64-bit and are compared before they are narrowed or multiplied, so huge values in
 * the file cannot wrap.
 */
#include "decoder/local/formats/TiffCheck.h"

#include "decoder/local/formats/ByteView.h"
#include "decoder/local/formats/CheckResult.h"

namespace mf {

namespace {

using Verdict = PictureCheck::Verdict;

// The explicit length keeps the zero byte: built from the literal alone, the view would end at the
// first NUL.
const QByteArrayView kLittle("II*\0", 4);
const QByteArrayView kBig("MM\0*", 4);
const QByteArrayView kLittleBig("II+\0", 4);
const QByteArrayView kBigBig("MM\0+", 4);

enum Tag : uint {
    kImageWidth = 256,
    kImageLength = 257,
    kOrientation = 274,
    kStripOffsets = 273,
    kStripByteCounts = 279,
    kTileOffsets = 324,
    kTileByteCounts = 325,
};

// Bytes of one value of a field type; 0 for a type the format does not define.
int typeBytes(uint type)
{
    switch (type) {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4:  // LONG
    case 9:  // SLONG
    case 11: // FLOAT
    case 13: // IFD
        return 4;
    case 5:  // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
    case 16: // LONG8
    case 17: // SLONG8
    case 18: // IFD8
        return 8;
    default:
        return 0;
    }
}

// Holds a reference to the ByteView, which must outlive it. Positions passed to the readers are
// expected to be range-checked already.
class Tiff {
public:
    Tiff(const ByteView& b, bool little, bool big) : b_(b), little_(little), big_(big) {}
    quint64 u16(qint64 pos) const { return little_ ? b_.le16(pos) : b_.be16(pos); }
    quint64 u32(qint64 pos) const { return little_ ? b_.le32(pos) : b_.be32(pos); }
    quint64 u64(qint64 pos) const { return little_ ? b_.le64(pos) : b_.be64(pos); }
    quint64 offset(qint64 pos) const { return big_ ? u64(pos) : u32(pos); }
    int offsetBytes() const { return big_ ? 8 : 4; }
    // Tag 2, type 2, count 4 and value 4 bytes make 12; BigTIFF widens count and value to 8 each,
    // making 20.
    int entryBytes() const { return big_ ? 20 : 12; }
    int countBytes() const { return big_ ? 8 : 2; }

    // One field: where its values are and how many.
    struct Field {
        uint tag = 0;
        uint type = 0;
        quint64 count = 0;
        qint64 values = 0; // position of the first value
        bool present = false;
    };
    // Reads the entry at pos; values out of line must lie within the file.
    Verdict field(qint64 pos, Field& f) const
    {
        f.tag = uint(u16(pos));
        f.type = uint(u16(pos + 2));
        f.count = big_ ? u64(pos + 4) : u32(pos + 4);
        const qint64 valuePos = pos + (big_ ? 12 : 8);
        f.present = true;
        const int size = typeBytes(f.type);
        if (size == 0) {
            f.values = valuePos; // an unknown type: readers skip it
            // With no values, such a field fails the callers' integer and count tests if its tag
            // is one they need.
            f.count = 0;
            return Verdict::Sound;
        }
        // Also keeps the product below from overflowing: in a 1000-byte file, 500 SHORTs pass and
        // 501 do not.
        if (f.count > quint64(b_.size()) / quint64(size)) {
            // More values than the file has bytes.
            return Verdict::Damaged;
        }
        const quint64 bytes = f.count * quint64(size);
        // Values that fit the offset slot are stored in it: two SHORTs (4 bytes) sit inline in a
        // classic file, three (6 bytes) are reached through an offset.
        if (bytes <= quint64(offsetBytes())) {
            f.values = valuePos;
            return Verdict::Sound;
        }
        const quint64 at = offset(valuePos);
        // Subtracting from the size, rather than adding to the offset, cannot wrap, since the
        // first test has bounded the offset.
        if (at > quint64(b_.size()) || bytes > quint64(b_.size()) - at)
            return Verdict::Truncated;
        f.values = qint64(at);
        return Verdict::Sound;
    }
    // The i-th value of a SHORT, LONG or LONG8 field.
    quint64 value(const Field& f, quint64 i) const
    {
        // Expects a field that field() found Sound and an i below its count; neither is tested
        // here. Other types give 0, so callers ask isInteger first.
        switch (f.type) {
        case 3:
            return u16(f.values + qint64(i) * 2);
        case 4:
        case 13:
            return u32(f.values + qint64(i) * 4);
        case 16:
        case 18:
            return u64(f.values + qint64(i) * 8);
        default:
            return 0;
        }
    }
    bool isInteger(const Field& f) const
    {
        return f.type == 3 || f.type == 4 || f.type == 13 || f.type == 16 || f.type == 18;
    }

private:
    const ByteView& b_;
    bool little_;
    bool big_;
};

} // namespace

bool isTiff(QByteArrayView head)
{
    for (const QByteArrayView sig : {kLittle, kBig, kLittleBig, kBigBig}) {
        if (head.startsWith(sig))
            return true;
        // A head of three bytes, such as "II*", is accepted as a possible beginning; two bytes are
        // too few to tell.
        if (head.size() >= 3 && head.size() < sig.size() && sig.startsWith(head))
            return true;
    }
    return false;
}

// Expects bytes that isTiff accepts: any first byte but 'I' is read as big-endian.
PictureCheck checkTiff(QByteArrayView bytes, qint64 maxPixels)
{
    const ByteView b(bytes);
    if (!b.has(0, 8))
        return formats::checkResult(Verdict::Truncated);
    const bool little = b.u8(0) == 'I';
    const bool big = b.equals(0, kLittleBig) || b.equals(0, kBigBig);
    const Tiff t(b, little, big);
    quint64 ifd = 0;
    if (big) {
        if (!b.has(0, 16))
            return formats::checkResult(Verdict::Truncated);
        // BigTIFF states its offset size, which must be 8, followed by a zero word.
        if (t.u16(4) != 8 || t.u16(6) != 0)
            return formats::checkResult(Verdict::Damaged);
        ifd = t.u64(8);
    } else {
        ifd = t.u32(4);
    }
    const qint64 headerEnd = big ? 16 : 8;
    if (ifd < quint64(headerEnd))
        return formats::checkResult(Verdict::Damaged);
    // Compared unsigned first: an offset above the signed range would turn negative in the cast.
    if (ifd > quint64(b.size()) || !b.has(qint64(ifd), t.countBytes()))
        return formats::checkResult(Verdict::Truncated);
    const quint64 entries = big ? t.u64(qint64(ifd)) : t.u16(qint64(ifd));
    if (entries == 0)
        return formats::checkResult(Verdict::Damaged);
    const qint64 first = qint64(ifd) + t.countBytes();
    // The division bounds the entry count, so the multiplication after it cannot overflow.
    if (entries > quint64(b.size()) / quint64(t.entryBytes()) || !b.has(first, qint64(entries) * t.entryBytes()))
        return formats::checkResult(Verdict::Truncated);

    Tiff::Field width, height, orientation, offsets, counts, tileOffsets, tileCounts;
    Verdict verdict = Verdict::Sound;
    for (quint64 i = 0; i < entries; ++i) {
        Tiff::Field f;
        const Verdict v = t.field(first + qint64(i) * t.entryBytes(), f);
        if (v == Verdict::Damaged)
            return formats::checkResult(v);
        if (v == Verdict::Truncated) {
            // Remembered rather than returned, so that later entries can still supply the width
            // and height to report.
            verdict = v;
            continue;
        }
        switch (f.tag) {
        case kImageWidth:
            width = f;
            break;
        case kImageLength:
            height = f;
            break;
        case kOrientation:
            orientation = f;
            break;
        case kStripOffsets:
            offsets = f;
            break;
        case kStripByteCounts:
            counts = f;
            break;
        case kTileOffsets:
            tileOffsets = f;
            break;
        case kTileByteCounts:
            tileCounts = f;
            break;
        default:
            break;
        }
    }
    // When an entry was out of reach, the missing size is put down to the cut, not to damage.
    if (!width.present || !height.present || !t.isInteger(width) || !t.isInteger(height) || width.count < 1 ||
        height.count < 1)
        return formats::checkResult(verdict == Verdict::Truncated ? verdict : Verdict::Damaged);
    const quint64 w = t.value(width, 0);
    const quint64 h = t.value(height, 0);
    if (w == 0 || h == 0)
        return formats::checkResult(Verdict::Damaged);
    // Dividing avoids overflow, and h is not zero here. With maxPixels 100 and h 30 the quotient
    // is 3: w 3 passes (90 pixels), w 4 does not (120).
    if (w > 0x7fffffff || h > 0x7fffffff || w > quint64(maxPixels) / h)
        return formats::checkResult(Verdict::TooLarge);
    // The size as shown: orientations 5 to 8 turn the picture a quarter.
    const quint64 turn =
        orientation.present && t.isInteger(orientation) && orientation.count >= 1 ? t.value(orientation, 0) : 1;
    // A stored 4000x3000 with orientation 6 is reported as 3000x4000.
    const QSize size = turn >= 5 && turn <= 8 ? QSize(int(h), int(w)) : QSize(int(w), int(h));
    if (verdict != Verdict::Sound)
        return formats::checkResult(verdict, size);

    // The pixel data: strips, or tiles, each wholly within the file.
    const bool tiled = tileOffsets.present;
    // Tiles win if a file has both. Surplus byte counts are ignored, but each offset needs one.
    const Tiff::Field& where = tiled ? tileOffsets : offsets;
    const Tiff::Field& howMuch = tiled ? tileCounts : counts;
    if (!where.present || !howMuch.present || !t.isInteger(where) || !t.isInteger(howMuch) || where.count == 0 ||
        howMuch.count < where.count)
        return formats::checkResult(Verdict::Damaged, size);
    for (quint64 i = 0; i < where.count; ++i) {
        const quint64 at = t.value(where, i);
        const quint64 n = t.value(howMuch, i);
        // Data ending exactly at the file's end passes.
        if (at > quint64(b.size()) || n > quint64(b.size()) - at)
            return formats::checkResult(Verdict::Truncated, size);
    }
    return formats::checkResult(Verdict::Sound, size);
}

} // namespace mf
