#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

namespace mf {

// What an animation shows when, and which of its frames are held: a pure
// value type, told of frames decoded and frames shown, that answers which
// frame to decode next, how long each stays, when the plays are over and
// which frames may be let go.
//
// Positions count frames from the start of the first play (play * count +
// frame index). Frames are decoded in order, a few ahead of the one shown.
// When every frame fits the byte budget they are decoded once and replayed
// from memory; otherwise only a small window around the frame shown is held
// and each play decodes them again.
class FramePlan {
public:
    // plays: how many times the animation runs, 0 for ever.
    FramePlan(int frameCount, qint64 frameBytes, int plays, qint64 budgetBytes, int ahead = 3);

    int frameCount() const { return count_; }
    int plays() const { return plays_; }
    bool holdsAll() const { return holdsAll_; }
    // Frames held at most at once.
    int window() const { return window_; }

    int indexOf(qint64 position) const { return int(position % count_); }
    // The key a decoded frame is kept under: its index when all are held
    // (every play shares them), else its position.
    qint64 slotOf(qint64 position) const { return holdsAll_ ? indexOf(position) : position; }

    // The position the decoder should produce next, or none for now (enough
    // ahead, everything held, or the plays over).
    std::optional<qint64> nextToDecode() const;
    // How many positions from nextToDecode() on may be decoded now, one after
    // the other, within one play (0: none now).
    int decodableNow() const;
    // The frame at nextToDecode() has been decoded; it shows for delayMs.
    void decoded(qint64 position, int delayMs);
    // The frame at this position could not be decoded: the animation is the
    // frames before it (none: it cannot play).
    void decodeFailed(qint64 position);
    bool isHeld(qint64 position) const;

    // The position on screen, -1 before the first.
    qint64 shown() const { return shown_; }
    // The position to show after the one on screen; none when the last play
    // has ended (its last frame stays).
    std::optional<qint64> following() const;
    bool finished() const { return !following(); }
    // Shows the following frame; returns the slots that may now be let go.
    std::vector<qint64> show(qint64 position);
    // How long a frame stays on screen, in milliseconds.
    int delayOf(qint64 position) const;

    qint64 heldBytes() const { return qint64(held_.size()) * frameBytes_; }

    // The delay a frame is shown for, from the one its file gives: very
    // short delays (under 20 ms, often 0) are shown for 100 ms, as browsers
    // show them, so that such files do not spin.
    static int effectiveDelay(int fileDelayMs);

private:
    int count_;
    qint64 frameBytes_;
    int plays_;
    bool holdsAll_;
    int ahead_;
    int window_;
    qint64 budget_;
    static constexpr qint64 kForever = qint64(1) << 62;
    qint64 end_;          // the position after the last one shown
    qint64 produced_ = 0; // the next position to decode
    qint64 shown_ = -1;
    std::vector<int> delays_;  // by index; -1 until decoded
    std::vector<qint64> held_; // slots, in the order decoded
};

} // namespace mf
