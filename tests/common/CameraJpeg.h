#pragma once

// JPEGs as cameras write them: an EXIF block carrying the orientation, the
// size the picture was taken at, and a small JPEG thumbnail of its own.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QSize>

#include <optional>

namespace mf::test {

struct CameraExif {
    QImage thumbnail;           // null: none embedded
    int orientation = 1;        // the EXIF orientation tag
    std::optional<QSize> taken; // the size recorded for the picture, if any
    int cutThumbnailBytes = 0;  // bytes cut off the thumbnail's end
    QByteArray ahead;           // segments written before the EXIF block
};

// A segment with this marker and `size` bytes of `body` repeated.
inline QByteArray jpegSegment(quint8 marker, QByteArray body, int size)
{
    while (body.size() < size)
        body += body;
    body.truncate(size);
    const int length = size + 2;
    return QByteArray("\xff", 1).append(char(marker)).append(char(length >> 8)).append(char(length & 0xff)) + body;
}

inline QByteArray jpegBytes(const QImage& image, int quality = 90)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return out;
}

// `picture` as a JPEG with the EXIF block (little-endian TIFF) after its start.
inline QByteArray cameraJpeg(const QImage& picture, const CameraExif& exif)
{
    QByteArray thumb = exif.thumbnail.isNull() ? QByteArray() : jpegBytes(exif.thumbnail, 85);
    thumb.chop(qMin<qsizetype>(exif.cutThumbnailBytes, thumb.size()));
    QByteArray tiff;
    auto u16 = [&tiff](quint32 v) { tiff.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    auto u32 = [&](quint32 v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    struct Entry {
        quint32 tag, type, value;
    };
    auto ifd = [&](const QList<Entry>& entries, quint32 next) {
        u16(quint32(entries.size()));
        for (const Entry& e : entries) {
            u16(e.tag);
            u16(e.type);
            u32(1);
            u32(e.value);
        }
        u32(next);
    };
    auto ifdBytes = [](int entries) { return quint32(2 + 12 * entries + 4); };
    const int ifd0Entries = exif.taken ? 2 : 1;
    const quint32 ifd0 = 8;
    const quint32 exifIfd = ifd0 + ifdBytes(ifd0Entries);
    const quint32 ifd1 = exifIfd + (exif.taken ? ifdBytes(2) : 0);
    const quint32 thumbAt = ifd1 + ifdBytes(3);
    tiff.append("II");
    u16(42);
    u32(ifd0);
    QList<Entry> zero{{0x0112, 3, quint32(exif.orientation)}};
    if (exif.taken)
        zero.append({0x8769, 4, exifIfd});
    ifd(zero, thumb.isEmpty() ? 0 : ifd1);
    if (exif.taken)
        ifd({{0xA002, 4, quint32(exif.taken->width())}, {0xA003, 4, quint32(exif.taken->height())}}, 0);
    if (!thumb.isEmpty()) {
        ifd({{0x0103, 3, 6}, {0x0201, 4, thumbAt}, {0x0202, 4, quint32(thumb.size())}}, 0);
        tiff.append(thumb);
    }
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xff\xe1", 2);
    const int length = int(body.size()) + 2;
    app1.append(char(length >> 8)).append(char(length & 0xff)).append(body);
    QByteArray jpeg = jpegBytes(picture);
    return jpeg.left(2) + exif.ahead + app1 + jpeg.mid(2);
}

} // namespace mf::test
