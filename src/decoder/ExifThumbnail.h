#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace mf {

class Decoder;

// The thumbnail a camera embeds in a JPEG's EXIF block, when it can stand for
// the picture at `atLeast` pixels: the file itself is sound (as the decoder
// checks it), the thumbnail is at least that large, decodes without damage,
// has the picture's proportions, was made for the picture's present size (the
// EXIF block's own record of it, where there is one, matches the frame's), and
// comes turned by the picture's orientation as the decoder turns the picture.
// Nothing otherwise: the caller decodes the picture. The thumbnail itself is
// checked and decoded by the decoder given. Safe from any thread.
std::optional<QImage> EmbeddedThumbnail(const Decoder& decoder, const QString& path, const QSize& atLeast);

// The structural part of that, over a JPEG's first bytes (up to 160 KB) and
// nothing else: where its EXIF block's thumbnail lies and what it must be.
struct EmbeddedJpeg {
    QByteArrayView bytes; // the thumbnail's own JPEG, within the head
    QSize frame;          // its size as its frame header says
    quint32 orientation = 1;
};
std::optional<EmbeddedJpeg> FindEmbeddedJpeg(QByteArrayView head, const QSize& atLeast);
// Whether an EXIF block may come before the frame header in `head` (the
// file's first few kilobytes): false once its segments show there is none.
bool MayCarryExif(QByteArrayView head);

} // namespace mf
