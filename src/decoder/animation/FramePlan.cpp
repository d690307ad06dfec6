#include "decoder/animation/FramePlan.h"

#include <algorithm>

namespace mf {

FramePlan::FramePlan(int frameCount, qint64 frameBytes, int plays, qint64 budgetBytes, int ahead)
    : count_(std::max(frameCount, 1)), frameBytes_(std::max<qint64>(frameBytes, 1)), plays_(std::max(plays, 0)),
      holdsAll_(qint64(count_) * frameBytes_ <= budgetBytes), ahead_(std::max(ahead, 1)), budget_(budgetBytes),
      delays_(size_t(count_), -1)
{
    end_ = plays_ > 0 ? qint64(plays_) * count_ : kForever;
    // The frame shown and the ones decoded ahead, within the budget, never
    // fewer than the frame shown and the next.
    const qint64 fit = budgetBytes / frameBytes_;
    window_ = holdsAll_ ? count_ : int(std::clamp<qint64>(fit, 2, ahead_ + 1));
}

std::optional<qint64> FramePlan::nextToDecode() const
{
    if (holdsAll_ && produced_ >= count_)
        return std::nullopt; // all decoded once
    if (produced_ >= end_)
        return std::nullopt;
    // A few ahead of the frame shown, and no more than the window holds.
    const qint64 base = std::max<qint64>(shown_, 0);
    const qint64 limit = holdsAll_ ? base + ahead_ + 1 : base + window_;
    if (produced_ >= limit && shown_ >= 0)
        return std::nullopt;
    if (shown_ < 0 && produced_ >= std::min<qint64>(window_, ahead_ + 1))
        return std::nullopt;
    return produced_;
}

int FramePlan::decodableNow() const
{
    FramePlan ahead = *this;
    int n = 0;
    for (std::optional<qint64> p = ahead.nextToDecode(); p && (n == 0 || ahead.indexOf(*p) != 0);
         p = ahead.nextToDecode()) {
        ahead.decoded(*p, 0);
        ++n;
    }
    return n;
}

void FramePlan::decoded(qint64 position, int delayMs)
{
    if (position != produced_)
        return;
    delays_[size_t(indexOf(position))] = effectiveDelay(delayMs);
    held_.push_back(slotOf(position));
    ++produced_;
}

void FramePlan::decodeFailed(qint64 position)
{
    if (position != produced_)
        return;
    if (position > 0 && position < count_) {
        // The file has fewer good frames than it said: the animation is the
        // ones before, played as often as it says.
        count_ = int(position);
        delays_.resize(size_t(count_));
        holdsAll_ = qint64(count_) * frameBytes_ <= budget_;
        window_ = holdsAll_ ? count_ : window_;
        end_ = plays_ > 0 ? qint64(plays_) * count_ : kForever;
        held_.clear();
        for (int i = 0; i < count_ && holdsAll_; ++i)
            held_.push_back(i);
        return;
    }
    // Nothing more can be decoded: the animation ends with what was.
    end_ = std::max<qint64>(produced_, 1);
}

bool FramePlan::isHeld(qint64 position) const
{
    if (position < 0)
        return false;
    if (holdsAll_)
        return indexOf(position) < produced_;
    return position < produced_ && std::find(held_.begin(), held_.end(), position) != held_.end();
}

std::optional<qint64> FramePlan::following() const
{
    const qint64 next = shown_ + 1;
    if (next >= end_)
        return std::nullopt;
    return next;
}

std::vector<qint64> FramePlan::show(qint64 position)
{
    std::vector<qint64> released;
    shown_ = position;
    if (holdsAll_)
        return released;
    // Frames behind the one shown are done with for this play.
    auto keep = std::stable_partition(held_.begin(), held_.end(), [&](qint64 slot) { return slot >= position; });
    released.assign(keep, held_.end());
    held_.erase(keep, held_.end());
    return released;
}

int FramePlan::delayOf(qint64 position) const
{
    const int d = delays_[size_t(indexOf(position))];
    return d < 0 ? 100 : d;
}

int FramePlan::effectiveDelay(int fileDelayMs)
{
    return fileDelayMs < 20 ? 100 : fileDelayMs;
}

} // namespace mf
