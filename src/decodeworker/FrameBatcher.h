#pragma once

// The decode worker's side of an animation: each request names the frames
// it wants (from a first frame, up to a count and a byte cap), and the reply
// carries them composed and fitted, in one sealed memory file.
//
// A request needs nothing from the ones before: the frames before the first
// wanted are decoded again and passed over. So that playing an animation
// does not decode it from its start for every batch, the decoders of the
// last few animations are kept, where the previous batch left them, and go
// on from there when the next request is for the same file, unchanged, and
// the same box.

#include "decoder/local/animation/FrameSource.h"
#include "helpers/wire/DecodeProtocol.h"

#include <QImage>

#include <list>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace mf {

class FrameBatcher {
public:
    FrameBatcher();
    ~FrameBatcher();
    // Answers one frames request over socket; false when the reply could not
    // be sent.
    bool serve(int socket, int pictureFd, const helpers::DecodeRequest& req);

private:
    struct Cursor;
    struct Batch;
    Batch decode(int pictureFd, const helpers::DecodeRequest& req);
    std::list<std::unique_ptr<Cursor>> cursors_; // the most recently used first
    bool tuned_ = false;
};

// The frames, each at its format's four bytes a pixel, one after the other in
// a memory file sealed against any change; -1 when it could not be made.
int sealedFrames(const std::vector<QImage>& frames);

} // namespace mf
