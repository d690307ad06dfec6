#pragma once

// The wire format between the program and a picture decode worker, over a
// stream socket: one request header carrying the picture as a read-only
// descriptor (SCM_RIGHTS), one reply header carrying the pixels as a sealed
// memory file. Host-endian; both ends are built together. The worker sends its
// greeting first (Greeting.h).

#include <cstdint>

namespace mf::helpers {

constexpr std::uint32_t kDecodeRequestMagic = 0x52444D46; // "FMDR"
constexpr std::uint32_t kDecodeReplyMagic = 0x50444D46;   // "FMDP"

// The largest picture side and pixel count a reply may carry.
constexpr int kMaxDecodeSide = 65535;
constexpr std::int64_t kMaxDecodePixels = 400'000'000;
// A reply's description (a missing library's name) is at most this long.
constexpr std::uint32_t kMaxDescriptionBytes = 512;

struct DecodeRequest {
    std::uint32_t magic = kDecodeRequestMagic;
    std::int32_t format = 0;      // mf::PictureFormat
    std::int32_t imageIndex = 0;  // an icon's image to take
    std::int32_t storedWidth = 0; // the header's size, from the program's checks
    std::int32_t storedHeight = 0;
    std::int32_t width = 0; // the size wanted; 0 x 0: natural
    std::int32_t height = 0;
    // 1: width x height is a box the picture is fitted in, proportions kept
    // and never enlarged (its worker knows its size and orientation).
    std::int32_t fit = 0;
    std::int64_t byteCount = 0; // the picture's bytes in the descriptor, from its start
    // An animation's frames (a FrameBatchReply answers): the first frame
    // wanted, or -1 for a still picture; at most maxFrames of them and
    // maxBytes of pixels. width x height is then the box they fit in.
    std::int32_t firstFrame = -1;
    std::int32_t maxFrames = 0;
    std::int64_t maxBytes = 0;
};

struct DecodeReply {
    std::uint32_t magic = kDecodeReplyMagic;
    std::int32_t error = 0;       // 0, or a number from core/Errors.h
    std::int32_t kind = 0;        // mf::PictureKind
    std::int32_t imageFormat = 0; // QImage::Format of the pixels
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerLine = 0;
    std::int32_t naturalWidth = 0;
    std::int32_t naturalHeight = 0;
    std::uint32_t descriptionBytes = 0; // UTF-8 that follows the header
};

constexpr std::uint32_t kFrameBatchMagic = 0x41444D46; // "FMDA"
// The most frames one batch carries.
constexpr int kMaxBatchFrames = 32;

// Frames of an animation, composed on its canvas and fitted to the box, in
// order from firstFrame: all of them in one sealed memory file, one after
// the other, each height x bytesPerLine bytes.
struct FrameBatchReply {
    std::uint32_t magic = kFrameBatchMagic;
    std::int32_t error = 0;       // 0, or a number from core/Errors.h
    std::int32_t imageFormat = 0; // QImage::Format of every frame
    std::int32_t width = 0;       // every frame's size
    std::int32_t height = 0;
    std::int32_t bytesPerLine = 0;
    // The animation as its file says: its canvas, frames and plays (0 for ever).
    std::int32_t canvasWidth = 0;
    std::int32_t canvasHeight = 0;
    std::int32_t frameCount = 0;
    std::int32_t plays = 0;
    std::int32_t firstFrame = 0;
    std::int32_t frames = 0; // in this batch
    // The frame after the batch could not be decoded: the animation ends there.
    std::int32_t ended = 0;
    std::uint32_t descriptionBytes = 0;        // UTF-8 that follows the header
    std::int32_t delays[kMaxBatchFrames] = {}; // each frame's milliseconds, as its file gives them
};

} // namespace mf::helpers
