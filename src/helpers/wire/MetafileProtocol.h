#pragma once

// The wire format between the decoder and the metafile render helper: one
// request (header + the file's bytes), one reply (header + pixels), over a
// stream socket, after the helper's greeting (Greeting.h). All fields are
// host-endian; both ends are built together.

#include <cstdint>

namespace mf::wmf {

constexpr std::uint32_t kRequestMagic = 0x52574D46; // "FMWR"
constexpr std::uint32_t kReplyMagic = 0x50574D46;   // "FMWP"

// Bounds both ends enforce.
constexpr std::uint32_t kMaxRequestBytes = 128u * 1024 * 1024;
constexpr int kMaxRenderSide = 8192;
constexpr std::int64_t kMaxRenderPixels = 4096ll * 4096;
// Without a requested size a picture is rendered at its natural size, scaled
// down to this many pixels on its longer side.
constexpr int kMaxNaturalRenderSide = 4096;

// Reply status: 0 rendered; otherwise why not.
enum ReplyStatus : std::int32_t {
    kReplyOk = 0,
    kReplyNotMetafile = 1,
    kReplyDamaged = 2,     // the pre-check or the player refused the data
    kReplyOutOfLimits = 3, // the picture needs more memory or time than allowed
    kReplyBadRequest = 4,
};

struct RequestHeader {
    std::uint32_t magic = kRequestMagic;
    std::int32_t width = 0; // 0 x 0: natural size
    std::int32_t height = 0;
    std::uint32_t byteCount = 0;
};

struct ReplyHeader {
    std::uint32_t magic = kReplyMagic;
    std::int32_t status = kReplyOk;
    std::int32_t playerError = 0; // libwmf's error number, for diagnostics
    std::int32_t naturalWidth = 0;
    std::int32_t naturalHeight = 0;
    std::int32_t width = 0; // pixels that follow: width x height ARGB32 premultiplied
    std::int32_t height = 0;
    std::uint32_t flags = 0; // kReplyEmptyPicture
};

// The metafile is well formed and draws nothing: the pixels are blank.
constexpr std::uint32_t kReplyEmptyPicture = 1;

} // namespace mf::wmf
