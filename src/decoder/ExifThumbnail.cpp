#include "decoder/ExifThumbnail.h"

#include "core/NativeFs.h"
#include "decoder/Decoder.h"
#include "decoder/local/DamageCheck.h"

#include <QByteArrayView>
#include <QFile>
#include <QTransform>

namespace mf {

namespace {

// The EXIF block is one APP1 segment (at most 64 KB) near the file's start.
constexpr qint64 kHeadBytes = 160 * 1024;
// Enough of the start to see, in most pictures, that no EXIF block comes
// before the frame header.
constexpr qint64 kFirstLookBytes = 4096;
// Proportions within this fraction count as the same.
constexpr double kAspectSlack = 0.02;

// Reads a TIFF structure's integers in its own byte order, never past its end.
class Tiff {
public:
    explicit Tiff(QByteArrayView bytes) : b_(bytes)
    {
        ok_ = b_.size() >= 8 && ((b_[0] == 'I' && b_[1] == 'I') || (b_[0] == 'M' && b_[1] == 'M'));
        little_ = ok_ && b_[0] == 'I';
        ok_ = ok_ && u16(2) == 42;
    }
    bool ok() const { return ok_; }
    qsizetype size() const { return b_.size(); }
    quint32 u16(qsizetype at) const
    {
        if (at < 0 || at + 2 > b_.size())
            return 0;
        const auto c = [&](qsizetype i) { return quint32(quint8(b_[at + i])); };
        return little_ ? c(0) | c(1) << 8 : c(0) << 8 | c(1);
    }
    quint32 u32(qsizetype at) const
    {
        if (at < 0 || at + 4 > b_.size())
            return 0;
        return little_ ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    }
    // A tag's value (SHORT or LONG, one of them) in the directory at `ifd`.
    std::optional<quint32> tag(quint32 ifd, quint32 wanted) const
    {
        const quint32 count = u16(ifd);
        if (ifd == 0 || ifd + 2 + qint64(count) * 12 > b_.size())
            return std::nullopt;
        for (quint32 i = 0; i < count; ++i) {
            const qsizetype e = ifd + 2 + qsizetype(i) * 12;
            if (u16(e) != wanted)
                continue;
            const quint32 type = u16(e + 2);
            if (type == 3)
                return u16(e + 8);
            if (type == 4)
                return u32(e + 8);
            return std::nullopt;
        }
        return std::nullopt;
    }
    // The offset of the directory after the one at `ifd`.
    quint32 nextIfd(quint32 ifd) const
    {
        const quint32 count = u16(ifd);
        return ifd == 0 ? 0 : u32(ifd + 2 + qsizetype(count) * 12);
    }

private:
    QByteArrayView b_;
    bool ok_ = false;
    bool little_ = true;
};

bool isFrameHeader(quint8 marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

struct Found {
    QByteArrayView tiff; // the EXIF block's TIFF structure
    QSize frame;         // the picture's size as stored (before its orientation)
};

// Walks the JPEG's segments up to its frame header; the first EXIF block on
// the way, and the frame's size.
std::optional<Found> walk(QByteArrayView head, bool needExif)
{
    Found out;
    qsizetype at = 2;
    while (at + 4 <= head.size()) {
        if (quint8(head[at]) != 0xFF)
            return std::nullopt;
        const quint8 marker = quint8(head[at + 1]);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        const qsizetype length = qsizetype(quint8(head[at + 2])) << 8 | quint8(head[at + 3]);
        if (length < 2 || at + 2 + length > head.size())
            return std::nullopt;
        const QByteArrayView body = head.sliced(at + 4, length - 2);
        if (marker == 0xE1 && out.tiff.isEmpty() && body.size() > 6 && body.first(6) == QByteArrayView("Exif\0\0", 6))
            out.tiff = body.sliced(6);
        const bool frame = isFrameHeader(marker);
        if (frame) {
            if (body.size() < 5)
                return std::nullopt;
            const int h = int(quint8(body[1])) << 8 | quint8(body[2]);
            const int w = int(quint8(body[3])) << 8 | quint8(body[4]);
            out.frame = QSize(w, h);
            if ((needExif && out.tiff.isEmpty()) || out.frame.isEmpty())
                return std::nullopt;
            return out;
        }
        if (marker == 0xDA)
            return std::nullopt; // image data before any frame header
        at += 2 + length;
    }
    return std::nullopt;
}

// Turns an image as EXIF orientation `o` (1 to 8) says, the same way the
// picture's decoder does: mirrored or flipped first, then a quarter turn.
QImage oriented(QImage image, quint32 o)
{
    const bool mirror = o == 2 || o == 3 || o == 7;
    const bool flip = o == 3 || o == 4 || o == 5;
    if (o == 8)
        return image.transformed(QTransform().rotate(270));
    if (mirror || flip)
        image = image.mirrored(mirror, flip);
    if (o == 5 || o == 6 || o == 7)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

bool sameAspect(QSize a, QSize b)
{
    const double ra = double(a.width()) / a.height();
    const double rb = double(b.width()) / b.height();
    return qAbs(ra / rb - 1.0) <= kAspectSlack;
}

} // namespace

// Whether an EXIF block may come before the frame header: false when the
// segments in `head` reach the frame header, the image data or a broken
// structure without one; true when one starts or `head` ends first.
bool MayCarryExif(QByteArrayView head)
{
    qsizetype at = 2;
    while (at + 4 <= head.size()) {
        if (quint8(head[at]) != 0xFF)
            return false;
        const quint8 marker = quint8(head[at + 1]);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (isFrameHeader(marker) || marker == 0xDA)
            return false;
        const qsizetype length = qsizetype(quint8(head[at + 2])) << 8 | quint8(head[at + 3]);
        if (length < 2)
            return false;
        if (marker == 0xE1 && (at + 10 > head.size() || head.sliced(at + 4, 6) == QByteArrayView("Exif\0\0", 6)))
            return true;
        at += 2 + length;
    }
    return true;
}

std::optional<EmbeddedJpeg> FindEmbeddedJpeg(QByteArrayView head, const QSize& atLeast)
{
    const std::optional<Found> found = walk(head, true);
    if (!found)
        return std::nullopt;
    const Tiff tiff(found->tiff);
    if (!tiff.ok())
        return std::nullopt;
    const quint32 ifd0 = tiff.u32(4);
    const quint32 orientation = tiff.tag(ifd0, 0x0112).value_or(1);
    if (orientation < 1 || orientation > 8)
        return std::nullopt;
    // The size the EXIF block was written for: a picture cropped or resized
    // since, its thumbnail left as it was, says otherwise than its frame.
    if (const std::optional<quint32> exifIfd = tiff.tag(ifd0, 0x8769)) {
        const std::optional<quint32> w = tiff.tag(*exifIfd, 0xA002);
        const std::optional<quint32> h = tiff.tag(*exifIfd, 0xA003);
        if (w && h && QSize(int(*w), int(*h)) != found->frame && QSize(int(*h), int(*w)) != found->frame)
            return std::nullopt;
    }
    const quint32 ifd1 = tiff.nextIfd(ifd0);
    const std::optional<quint32> offset = tiff.tag(ifd1, 0x0201);
    const std::optional<quint32> length = tiff.tag(ifd1, 0x0202);
    if (!offset || !length || *length < 4 || qint64(*offset) + *length > tiff.size())
        return std::nullopt;
    const QByteArrayView embedded = found->tiff.sliced(*offset, *length);
    // Too small, or of other proportions, as its own frame header says.
    const std::optional<Found> frame = walk(embedded, false);
    if (!frame || !sameAspect(frame->frame, found->frame))
        return std::nullopt;
    const QSize turned = orientation >= 5 ? frame->frame.transposed() : frame->frame;
    if (turned.width() < atLeast.width() || turned.height() < atLeast.height())
        return std::nullopt;
    return EmbeddedJpeg{embedded, frame->frame, orientation};
}

std::optional<QImage> EmbeddedThumbnail(const Decoder& decoder, const QString& path, const QSize& atLeast)
{
    QFile file;
    if (!native::openForRead(path, file))
        return std::nullopt;
    if (file.read(2) != QByteArrayView("\xff\xd8") || !file.seek(0))
        return std::nullopt;
    QByteArray head = file.read(kFirstLookBytes);
    if (!MayCarryExif(head))
        return std::nullopt;
    if (head.size() == kFirstLookBytes)
        head += file.read(kHeadBytes - kFirstLookBytes);
    const std::optional<EmbeddedJpeg> embedded = FindEmbeddedJpeg(head, atLeast);
    if (!embedded)
        return std::nullopt;
    // A thumbnail cut short or damaged fails the decoder's own checks.
    const DecodeResult thumb = decoder.decodeBytes(embedded->bytes.toByteArray());
    if (isError(thumb) || pictureOf(thumb).kind() != PictureKind::Raster)
        return std::nullopt;
    QImage image = pictureOf(thumb).image();
    if (image.size() != embedded->frame)
        return std::nullopt;
    // The thumbnail's own orientation tag (if any) was applied by the decoder;
    // the picture's is applied here.
    image = oriented(std::move(image), embedded->orientation);
    // The picture itself must be sound: a damaged one is reported as the
    // decoder reports it, not hidden behind its thumbnail.
    if (!file.seek(0) || checkPicture(PictureFormat::Jpeg, file.handle(), file.size(), kMaxDecodePixels).verdict !=
                             PictureCheck::Verdict::Sound)
        return std::nullopt;
    return image;
}

} // namespace mf
