#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace mf {

// The thumbnail a camera embeds in a JPEG's EXIF block, when it can stand for
// the picture at `atLeast` pixels: the file itself is sound (as the decoder
// checks it), the thumbnail is at least that large, decodes without damage,
// has the picture's proportions, was made for the picture's present size (the
// EXIF block's own record of it, where there is one, matches the frame's), and
// comes turned by the picture's orientation as the decoder turns the picture.
// Nothing otherwise: the caller decodes the picture. Safe from any thread.
std::optional<QImage> EmbeddedThumbnail(const QString& path, const QSize& atLeast);

} // namespace mf
