/*
 * Recognises JPEG XL data by its opening bytes and checks it from its headers alone, before any
 * pixel is decoded. A bare codestream goes straight to the size reader; a container is walked box
 * by box to gather the codestream's first bytes, which then go to the same reader. The result is a
 * verdict and, when the size header is complete and within the limits, the size as shown.
 */
#include "decoder/local/formats/JxlCheck.h"

#include "decoder/local/formats/ByteView.h"
#include "decoder/local/formats/CheckResult.h"

namespace mf {

namespace {

using Verdict = PictureCheck::Verdict;

const QByteArrayView kBareSignature("\xff\x0a", 2);
// The length is passed because the signature starts with zero bytes, where a view made from the
// literal alone would end.
const QByteArrayView kContainerSignature("\0\0\0\x0cJXL \x0d\x0a\x87\x0a", 12);

// Reads the codestream's bits least significant first, as the format stores them.
class BitReader {
public:
    explicit BitReader(QByteArrayView bytes) : bytes_(bytes) {}
    // The first bit read becomes bit 0: from the byte 0x05, bits(1) gives 1 and then bits(2) gives
    // 2. Past the end it returns 0 and drops a partial value, so callers can read on and ask
    // cutShort() once.
    quint32 bits(int count)
    {
        quint32 value = 0;
        for (int i = 0; i < count; ++i, ++pos_) {
            if (pos_ / 8 >= bytes_.size()) {
                short_ = true;
                return 0;
            }
            value |= quint32((uchar(bytes_[pos_ / 8]) >> (pos_ % 8)) & 1) << i;
        }
        return value;
    }
    bool cutShort() const { return short_; }

private:
    QByteArrayView bytes_;
    qint64 pos_ = 0;
    bool short_ = false;
};

// One dimension of the size header: a multiple of 8 in five bits, or one of
// four widths of plain number, all counted from 1.
quint64 readDimension(BitReader& r, bool div8)
{
    if (div8)
        return (1 + quint64(r.bits(5))) * 8;
    static constexpr int kBits[] = {9, 13, 18, 30};
    // The inner call picks the width, then that many bits follow. Counting from 1 keeps the result
    // above zero, which checkCodestream needs to divide by the height.
    return 1 + quint64(r.bits(kBits[r.bits(2)]));
}

PictureCheck checkCodestream(QByteArrayView head, qint64 maxPixels)
{
    if (head.size() < 2)
        return formats::checkResult(Verdict::Truncated);
    if (head.first(2) != kBareSignature)
        return formats::checkResult(Verdict::Damaged);
    BitReader r(head.sliced(2));
    const bool div8 = r.bits(1);
    const quint64 height = readDimension(r, div8);
    const quint32 ratio = r.bits(3);
    quint64 width = 0;
    // Multiplies before dividing, and the fraction is dropped: ratio 5 with height 1080 gives 1080
    // * 16 / 9 = 1920.
    switch (ratio) {
    case 0:
        width = readDimension(r, div8);
        break;
    case 1:
        width = height;
        break;
    case 2:
        width = height * 12 / 10;
        break;
    case 3:
        width = height * 4 / 3;
        break;
    case 4:
        width = height * 3 / 2;
        break;
    case 5:
        width = height * 16 / 9;
        break;
    case 6:
        width = height * 5 / 4;
        break;
    default:
        width = height * 2;
        break;
    }
    // Must come before the size is used: bits that ran out read as 0 and would pass for a small
    // picture.
    if (r.cutShort())
        return formats::checkResult(Verdict::Truncated);
    if (width > quint64(maxPixels) / height || width > 0x7fffffff || height > 0x7fffffff)
        return formats::checkResult(Verdict::TooLarge);
    // The size as shown: the image metadata that follows may give an
    // orientation (1 to 8, as EXIF numbers them; 5 to 8 turn a quarter).
    quint32 orientation = 1;
    // The second bit is read only when the first is 0. A stored 5 means orientation 6, which turns
    // 1920 by 1080 into 1080 by 1920; if the bits run out here, the size stays unturned.
    if (!r.bits(1) && r.bits(1)) // not all defaults; extra fields
        orientation = r.bits(3) + 1;
    const bool turned = !r.cutShort() && orientation >= 5;
    return formats::checkResult(Verdict::Sound,
                                turned ? QSize(int(height), int(width)) : QSize(int(width), int(height)));
}

constexpr quint32 fourcc(const char (&s)[5])
{
    return (quint32(uchar(s[0])) << 24) | (quint32(uchar(s[1])) << 16) | (quint32(uchar(s[2])) << 8) | uchar(s[3]);
}

PictureCheck checkContainer(const ByteView& b, qint64 maxPixels)
{
    // The codestream's first bytes, gathered across its boxes: the size
    // header needs no more than a dozen.
    constexpr qint64 kHeadNeeded = 16;
    QByteArray head;
    bool whole = false, parts = false, sawFtyp = false;
    bool endedShort = false;
    for (qint64 pos = kContainerSignature.size(); pos < b.size();) {
        if (!b.has(pos, 8)) {
            endedShort = true;
            break;
        }
        quint64 size = b.be32(pos);
        const quint32 type = b.be32(pos + 4);
        qint64 header = 8;
        if (size == 1) {
            if (!b.has(pos, 16)) {
                endedShort = true;
                break;
            }
            size = b.be64(pos + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(b.size() - pos);
        }
        // A 64-bit size of 0 would otherwise leave pos where it is, and the loop would never end.
        if (size < quint64(header))
            return formats::checkResult(Verdict::Damaged);
        const bool fits = size <= quint64(b.size() - pos);
        // Clamped so that a box cut by the end of the data still gives head the bytes it has.
        const qint64 end = fits ? pos + qint64(size) : b.size();
        const qint64 data = pos + header;
        if (!sawFtyp) {
            if (type != fourcc("ftyp") || !b.equals(data, "jxl "))
                return formats::checkResult(fits ? Verdict::Damaged : Verdict::Truncated);
            sawFtyp = true;
        } else if (type == fourcc("jxlc")) {
            if (whole || parts)
                return formats::checkResult(Verdict::Damaged);
            whole = true;
            head = b.slice(data, qMin(kHeadNeeded, end - data)).toByteArray();
        } else if (type == fourcc("jxlp")) {
            if (whole)
                return formats::checkResult(Verdict::Damaged);
            parts = true;
            // Skips the four-byte index that opens each part. If the first part gives 10 bytes,
            // the next adds at most 6.
            if (head.size() < kHeadNeeded && end - data > 4)
                head += b.slice(data + 4, qMin(kHeadNeeded - head.size(), end - data - 4)).toByteArray();
        }
        if (!fits) {
            endedShort = true;
            break;
        }
        pos = end;
    }
    if (!sawFtyp)
        return formats::checkResult(Verdict::Truncated);
    if (!whole && !parts)
        return formats::checkResult(endedShort ? Verdict::Truncated : Verdict::Damaged);
    PictureCheck check = checkCodestream(head, maxPixels);
    // TooLarge and Damaged stand even when the file is also cut short.
    if (check.verdict == Verdict::Sound && endedShort)
        check.verdict = Verdict::Truncated;
    return check;
}

} // namespace

// A cut signature needs five bytes because the first four are only a box length of 12, which other
// formats can share.
bool isJxl(QByteArrayView head)
{
    if (head.startsWith(kBareSignature) || head.startsWith(kContainerSignature))
        return true;
    // A file cut within the container's signature.
    return head.size() >= 5 && head.size() < kContainerSignature.size() && kContainerSignature.startsWith(head);
}

PictureCheck checkJxl(QByteArrayView bytes, qint64 maxPixels)
{
    // The longest header read is 73 bits, or 10 bytes, and the signature adds 2, so 32 bytes are
    // enough.
    if (bytes.startsWith(kBareSignature))
        return checkCodestream(bytes.first(qMin<qint64>(bytes.size(), 32)), maxPixels);
    if (bytes.size() < kContainerSignature.size())
        return formats::checkResult(Verdict::Truncated);
    if (!bytes.startsWith(kContainerSignature))
        return formats::checkResult(Verdict::Damaged);
    return checkContainer(ByteView(bytes), maxPixels);
}

} // namespace mf
