#pragma once

#include "core/Errors.h"
#include "decoder/local/animation/FrameSource.h"

#include <QImage>

#include <vector>

namespace mf {

// A run of an animation's frames as a decode worker made them: composed on
// the canvas and fitted to the box asked for, in order from firstFrame.
struct FrameBatch {
    Failure failure; // number 0: the frames came (perhaps none, when ended)
    AnimationInfo info;
    int firstFrame = 0;
    std::vector<QImage> frames;
    std::vector<int> delays; // each frame's milliseconds, as its file gives them
    // The frame after the last one here could not be decoded: the animation
    // ends there, however many frames its file said it has.
    bool ended = false;
};

} // namespace mf
