#pragma once

#include <QtGlobal>

#include <random>
#include <vector>

namespace mf {

// The order a slideshow shows a folder's pictures in, by position: from the
// picture it starts at to the folder's end in the folder's order, or, shuffled,
// every picture once (the first one first) before any repeats. Looping, each
// further round is the whole folder again (shuffled anew, never starting with
// the picture just shown); otherwise the show ends after the round. Back steps
// through the pictures already shown.
class SlideshowOrder {
public:
    SlideshowOrder(int count, int start, bool shuffle, bool loop, quint32 seed = std::random_device{}());

    // The position shown, -1 when the folder is empty.
    int current() const { return at_ < sequence_.size() ? sequence_[at_] : -1; }
    // Moves on and returns the new position, or -1 at the end (nothing moves).
    int next();
    // Moves back and returns the new position, or -1 at the first one shown.
    int previous();
    // The positions next() and previous() would go to (-1: none).
    int peekNext();
    int peekPrevious() const { return at_ > 0 ? sequence_[at_ - 1] : -1; }
    // Takes the picture shown out of the show (it cannot be shown): it is
    // planned no more and gone from what Back steps through. The show then
    // stands on the picture after it and returns that, or, with none after
    // it, stands on the one before and returns -1 (-1 from current(): none left).
    int dropCurrent();

    // Changes take effect from the picture shown now: what comes next is
    // planned again (the pictures of this round not shown yet, in the new order).
    void setShuffle(bool on);
    void setLoop(bool on) { loop_ = on; }
    bool shuffled() const { return shuffle_; }
    bool loops() const { return loop_; }
    int count() const { return count_; }

private:
    bool planMore();

    int count_;
    bool shuffle_;
    bool loop_;
    std::mt19937 random_;
    std::vector<bool> dropped_;
    std::vector<int> sequence_;
    std::size_t at_ = 0;
    std::size_t roundStart_ = 0; // where the round being shown began in sequence_
};

} // namespace mf
