#pragma once

#include "core/Errors.h"
#include "decoder/Picture.h"

#include <QSize>
#include <QString>

#include <variant>

namespace mf {

// The decoder fails with kOutOfMemory, kFileNotFound, kPathFileAccessError (a
// path that cannot be read as a file), kPathNotFound, kInvalidPicture,
// kNoSandbox (a metafile where no sandbox can hold its player) or
// kDamagedPicture. Callers tell kDamagedPicture apart, and show kNoSandbox's
// description, which says what to install.
using DecodeResult = std::variant<Picture, Failure>;

inline bool isError(const DecodeResult& r)
{
    return std::holds_alternative<Failure>(r);
}
inline const Failure& errorOf(const DecodeResult& r)
{
    return std::get<Failure>(r);
}
inline const Picture& pictureOf(const DecodeResult& r)
{
    return std::get<Picture>(r);
}

// Decodes a BMP, GIF (first frame), JPEG (orientation applied), ICO (largest
// image) or WMF file. With a requested size the picture is decoded straight to
// that size where the format allows (JPEG scales while it decodes), which is
// what thumbnails and previews want; the natural size is still the file's own.
// AVIF, HEIF, JPEG XL and TIFF decode whole, or from a thumbnail the file
// embeds that is large enough (HEIF), and are then scaled. An SVG is drawn at
// the size asked for (its natural size is its document's) and, like a
// metafile, draws itself afresh at any other. Safe to call from any thread.
DecodeResult Decode(const QString& path, const QSize& requestedSize = QSize());

// Decodes for showing inside a box (pixels): a picture larger than the box is
// decoded straight to the size that fits it with its proportions kept, a smaller
// one at its natural size (the caller enlarges it when drawing).
DecodeResult DecodeFit(const QString& path, const QSize& box);

// The same from bytes in memory; the content alone says what they are.
DecodeResult DecodeBytes(const QByteArray& bytes, const QSize& requestedSize = QSize());

// The most pixels (width times height) the decoder will produce or accept from
// a header; larger pictures fail with kOutOfMemory before anything is allocated.
inline constexpr qint64 kMaxDecodePixels = 400'000'000;

} // namespace mf
