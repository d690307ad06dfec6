/*
 * Plans a slideshow as one growing list of picture positions, sequence_, with at_ as the place
 * shown in it. Stepping moves at_ without removing anything, so going back and then on again
 * retraces the same pictures. When the list runs out and the show loops, planMore() appends
 * another round, and roundStart_ marks where that latest round begins. Dropping a picture or
 * switching shuffle rewrites the list and has to keep both indexes in line with it.
 */
#include "SlideshowOrder.h"

#include <algorithm>
#include <numeric>

namespace mf {

SlideshowOrder::SlideshowOrder(int count, int start, bool shuffle, bool loop, quint32 seed)
    : count_(std::max(0, count)), shuffle_(shuffle), loop_(loop), random_(seed), dropped_(count_, false)
{
    if (count_ == 0)
        return;
    start = std::clamp(start, 0, count_ - 1);
    if (shuffle_) {
        sequence_.resize(count_);
        std::iota(sequence_.begin(), sequence_.end(), 0);
        std::swap(sequence_[0], sequence_[start]);
        std::shuffle(sequence_.begin() + 1, sequence_.end(), random_);
    } else {
        for (int i = start; i < count_; ++i)
            sequence_.push_back(i);
    }
}

bool SlideshowOrder::planMore()
{
    if (!loop_ || count_ == 0)
        return false;
    std::vector<int> round;
    for (int i = 0; i < count_; ++i)
        if (!dropped_[i])
            round.push_back(i);
    if (round.empty())
        return false;
    roundStart_ = sequence_.size();
    if (shuffle_) {
        std::shuffle(round.begin(), round.end(), random_);
        // Never the picture just shown twice in a row.
        if (round.size() > 1 && !sequence_.empty() && round.front() == sequence_.back())
            std::swap(round.front(), round[1 + random_() % (round.size() - 1)]);
    }
    sequence_.insert(sequence_.end(), round.begin(), round.end());
    return true;
}

// Looking ahead can itself append a round, which leaves roundStart_ beyond at_ until next() moves
// on.
int SlideshowOrder::peekNext()
{
    if (at_ + 1 >= sequence_.size() && !planMore())
        return -1;
    return sequence_[at_ + 1];
}

int SlideshowOrder::next()
{
    if (peekNext() < 0)
        return -1;
    return sequence_[++at_];
}

// Removes the position from every round in the list, not just the current one. With 0 1 2 0 1 2,
// at_ 4 and roundStart_ 3, dropping 1 leaves 0 2 0 2 with at_ 3, which is the 2 that followed, and
// roundStart_ 2.
int SlideshowOrder::dropCurrent()
{
    if (at_ >= sequence_.size())
        return -1;
    const int gone = sequence_[at_];
    dropped_[gone] = true;
    std::vector<int> kept;
    std::size_t at = 0;
    std::size_t round = 0;
    for (std::size_t i = 0; i < sequence_.size(); ++i) {
        if (i == at_)
            at = kept.size();
        if (i == roundStart_)
            round = kept.size();
        if (sequence_[i] != gone)
            kept.push_back(sequence_[i]);
    }
    // The loop never meets a round that starts at the list's very end, and round would stay 0
    // without this.
    if (roundStart_ >= sequence_.size())
        round = kept.size();
    sequence_ = std::move(kept);
    at_ = at;
    roundStart_ = round;
    if (at_ < sequence_.size() || planMore())
        return sequence_[at_];
    at_ = sequence_.empty() ? 0 : sequence_.size() - 1;
    return -1;
}

int SlideshowOrder::previous()
{
    if (at_ == 0)
        return -1;
    return sequence_[--at_];
}

void SlideshowOrder::setShuffle(bool on)
{
    if (on == shuffle_ || count_ == 0)
        return;
    shuffle_ = on;
    // The pictures already shown stay as they were; the rest of the folder is
    // planned again: shuffled, those of this round not shown yet; in order,
    // on from the picture shown.
    std::vector<int> rest;
    if (shuffle_) {
        std::vector<bool> shown = dropped_;
        for (std::size_t i = roundStart_; i <= at_ && i < sequence_.size(); ++i)
            shown[sequence_[i]] = true;
        for (int i = 0; i < count_; ++i)
            if (!shown[i])
                rest.push_back(i);
        std::shuffle(rest.begin(), rest.end(), random_);
    } else {
        // Pictures before the current one are left out even if unseen: at 3 of positions 0 to 4,
        // just 4 is planned.
        for (int i = current() + 1; i < count_; ++i)
            if (!dropped_[i])
                rest.push_back(i);
    }
    sequence_.resize(at_ + 1);
    if (roundStart_ > at_)
        roundStart_ = at_ + 1; // a round planned ahead and not begun is planned again
    sequence_.insert(sequence_.end(), rest.begin(), rest.end());
}

} // namespace mf
