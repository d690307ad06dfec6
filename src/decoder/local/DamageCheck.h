#pragma once

#include <QByteArrayView>
#include <QSize>
#include <QStringView>

namespace mf {

// The formats the decoder recognises by their first bytes (SVG: an XML
// document or a gzip stream, which its check then reads).
enum class PictureFormat { Unknown, Bmp, Gif, Jpeg, Ico, Png, Webp, Avif, Heif, Jxl, Tiff, Svg };

// What a walk over a picture's bytes found, before any pixel is decoded. The
// walk follows the file's own structure (segments, blocks, chunks, declared
// sizes) and never allocates anything the file asks for.
struct PictureCheck {
    enum class Verdict {
        Sound,     // structure whole; decode it
        Truncated, // the file ends before its structure does
        Damaged,   // a structure that cannot be right
        TooLarge,  // declares more pixels than the budget allows
    };
    Verdict verdict = Verdict::Sound;
    QSize size;         // pixel size from the header (an icon's largest image)
    int imageIndex = 0; // the image to decode: an icon's largest, otherwise 0
};

// The format by content. A file shorter than its format's signature but a
// beginning of it is recognised too (a truncated file, not a foreign one).
PictureFormat detectFormat(QByteArrayView bytes);

// Checks the bytes of a picture of the given format. maxPixels bounds the
// declared width times height.
PictureCheck checkPicture(PictureFormat format, QByteArrayView bytes, qint64 maxPixels);
// The same over an open file of `size` bytes, read with pread (its offset is
// left alone): a window at a time, or whole for the formats decoded whole; a
// file that ends sooner than its size said is Truncated.
PictureCheck checkPicture(PictureFormat format, int fd, qint64 size, qint64 maxPixels);

// Whether a libjpeg warning reports damaged data (a corrupt or cut-short
// stream) rather than something harmless (a few padding bytes before the end
// marker, an unknown JFIF revision).
bool isJpegDamageWarning(QStringView message);

} // namespace mf
