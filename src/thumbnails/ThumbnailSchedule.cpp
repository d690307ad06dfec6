/*
 * Keeps the counters of one build and answers what may happen next; it does no work itself. After
 * start, the caller repeats takeSubmissions, step and, when told to apply, applied, until end.
 * Counters obey next_ <= submitted_ as long as applied follows only an Apply.
 */
#include "thumbnails/ThumbnailSchedule.h"

#include <algorithm>

namespace mf {

int ThumbnailSchedule::windowFor(QSize deviceSize, int threads, qint64 budgetBytes)
{
    // Four bytes a pixel: 128 by 128 takes 65536 bytes, so a budget of 1 MiB allows 16 files,
    // below the cap of 40 for four threads.
    const qint64 thumbBytes = std::max<qint64>(4, qint64(deviceSize.width()) * deviceSize.height() * 4);
    return int(std::clamp<qint64>(budgetBytes / thumbBytes, 1, std::max<qint64>(1, qint64(8) * threads + 8)));
}

void ThumbnailSchedule::start(int count, int window)
{
    ++build_;
    running_ = true;
    count_ = count;
    window_ = std::max(1, window);
    next_ = 0;
    submitted_ = 0;
}

void ThumbnailSchedule::end()
{
    running_ = false;
    count_ = 0;
}

ThumbnailSchedule::Range ThumbnailSchedule::takeSubmissions()
{
    const int first = submitted_;
    // With 10 files and a window of 4, the first call gives [0, 4) and, after one file is applied,
    // the next gives [4, 5). A repeated call gives an empty range.
    if (running_)
        submitted_ = std::max(submitted_, std::min(count_, next_ + window_));
    return {first, submitted_};
}

ThumbnailSchedule::Step ThumbnailSchedule::step(bool nextReady)
{
    if (!running_ || !nextReady)
        return Step::Wait;
    if (next_ > 0 && stopPending_) {
        stopPending_ = false;
        return Step::Stop;
    }
    return Step::Apply;
}

ThumbnailSchedule::After ThumbnailSchedule::applied()
{
    ++next_;
    if (next_ < count_)
        return After::Continue;
    return next_ == 1 ? After::Finish : After::FinishNextTurn;
}

} // namespace mf
