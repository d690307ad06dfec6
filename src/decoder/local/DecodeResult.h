#pragma once

// What decoding gives: a picture, or the failure. Both sides use it: the
// decode worker makes one, and the program's Decoder (decoder/Decoder.h)
// hands one to whoever asked.

#include "core/Errors.h"
#include "decoder/local/Picture.h"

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

// The most pixels (width times height) the decoder will produce or accept from
// a header; larger pictures fail with kOutOfMemory before anything is allocated.
inline constexpr qint64 kMaxDecodePixels = 400'000'000;

} // namespace mf
