#include "decoder/animation/AnimationPlayer.h"

#include "core/NativeFs.h"
#include "decoder/Decoder.h"

#include <QFile>

#include <atomic>
#include <mutex>

namespace mf {

namespace {

// Animations larger than this are shown still (their first frame).
constexpr qint64 kMaxAnimationFileBytes = qint64(256) << 20;

} // namespace

// What the worker holds of one animation: its frame source, used by one
// task at a time, and whether it is still wanted.
struct AnimationPlayer::Job {
    std::mutex mutex;
    std::unique_ptr<FrameSource> source;
    int nextIndex = 0; // the frame the source decodes next
    std::atomic<bool> cancelled{false};
};

AnimationPlayer::AnimationPlayer(QObject* parent) : QObject(parent)
{
    worker_.setMaxThreadCount(1);
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &AnimationPlayer::tick);
}

AnimationPlayer::~AnimationPlayer()
{
    stop();
    worker_.waitForDone();
}

qint64 AnimationPlayer::heldBytes() const
{
    qint64 bytes = 0;
    for (const QImage& f : frames_)
        bytes += f.sizeInBytes();
    return bytes;
}

void AnimationPlayer::stop()
{
    ++generation_;
    if (job_)
        job_->cancelled = true;
    job_.reset();
    plan_.reset();
    frames_.clear();
    canvas_ = QSize();
    timer_.stop();
    decoding_ = false;
    waiting_ = false;
    paused_ = false;
}

void AnimationPlayer::start(const QString& path, const QSize& box)
{
    stop();
    const quint64 generation = generation_;
    auto job = std::make_shared<Job>();
    job_ = job;
    worker_.start([this, generation, job, path, box] {
        QFile file;
        if (job->cancelled || !native::openForRead(path, file) || file.size() > kMaxAnimationFileBytes)
            return;
        // Most pictures are still: their first bytes say so.
        constexpr qint64 kHeadBytes = 64 * 1024;
        if (!FrameSource::mayAnimate(file.peek(kHeadBytes)))
            return;
        const QByteArray bytes = file.readAll();
        std::unique_ptr<FrameSource> source = FrameSource::open(bytes, box, kMaxDecodePixels);
        if (!source || job->cancelled)
            return;
        const AnimationInfo info = source->info();
        QSize frameSize = info.canvas;
        if (!box.isEmpty() && (frameSize.width() > box.width() || frameSize.height() > box.height()))
            frameSize = frameSize.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        {
            std::lock_guard lock(job->mutex);
            job->source = std::move(source);
        }
        QMetaObject::invokeMethod(
            this, [this, generation, job, info, frameSize] { opened(generation, job, info, frameSize); },
            Qt::QueuedConnection);
    });
}

void AnimationPlayer::opened(quint64 generation, std::shared_ptr<Job> job, AnimationInfo info, QSize frameSize)
{
    if (generation != generation_ || job != job_)
        return;
    const qint64 frameBytes = qint64(frameSize.width()) * frameSize.height() * 4;
    plan_.emplace(info.frameCount, frameBytes, info.plays, budget_);
    canvas_ = info.canvas;
    emit started(info.canvas, info.frameCount);
    decodeNext();
}

void AnimationPlayer::decodeNext()
{
    if (decoding_ || !plan_ || !job_)
        return;
    const std::optional<qint64> position = plan_->nextToDecode();
    if (!position)
        return;
    decoding_ = true;
    const quint64 generation = generation_;
    const int index = plan_->indexOf(*position);
    std::shared_ptr<Job> job = job_;
    const qint64 at = *position;
    worker_.start([this, generation, job, index, at] {
        if (job->cancelled)
            return;
        QImage frame;
        int delay = 0;
        bool ok = false;
        {
            std::lock_guard lock(job->mutex);
            // Frames decode in order; a new play starts from the first again.
            if (index != job->nextIndex) {
                job->source->rewind();
                job->nextIndex = 0;
            }
            while (job->nextIndex <= index && !job->cancelled) {
                ok = job->source->next(frame, delay);
                ++job->nextIndex;
                if (!ok)
                    break;
            }
        }
        if (job->cancelled)
            return;
        QMetaObject::invokeMethod(
            this, [this, generation, at, frame, delay, ok] { decoded(generation, at, frame, delay, ok); },
            Qt::QueuedConnection);
    });
}

void AnimationPlayer::decoded(quint64 generation, qint64 position, QImage frame, int delayMs, bool ok)
{
    if (generation != generation_ || !plan_)
        return;
    decoding_ = false;
    if (!ok) {
        plan_->decodeFailed(position);
        // A cut-short animation whose first frame failed shows nothing more.
        if (position == 0) {
            stop();
            return;
        }
    } else {
        plan_->decoded(position, delayMs);
        frames_.insert(plan_->slotOf(position), std::move(frame));
    }
    if (plan_->shown() < 0 && plan_->isHeld(0))
        showFrame(0);
    else if (waiting_ && plan_->following() && plan_->isHeld(*plan_->following()))
        showFrame(*plan_->following());
    else if (waiting_ && !plan_->following())
        emit finished();
    decodeNext();
}

void AnimationPlayer::showFrame(qint64 position)
{
    waiting_ = false;
    for (qint64 slot : plan_->show(position))
        frames_.remove(slot);
    const QImage frame = frames_.value(plan_->slotOf(position));
    emit frameShown(frame, position);
    if (!plan_)
        return; // stopped by a receiver
    if (plan_->following()) {
        if (!paused_)
            timer_.start(plan_->delayOf(position));
    } else {
        emit finished();
    }
    decodeNext();
}

void AnimationPlayer::tick()
{
    if (!plan_ || paused_)
        return;
    const std::optional<qint64> next = plan_->following();
    if (!next) {
        emit finished();
        return;
    }
    if (plan_->isHeld(*next))
        showFrame(*next);
    else
        waiting_ = true; // shown as soon as it is decoded
}

void AnimationPlayer::setPaused(bool paused)
{
    if (paused == paused_ || !plan_)
        return;
    paused_ = paused;
    if (paused) {
        timer_.stop();
        waiting_ = false;
    } else if (plan_->following() && plan_->shown() >= 0) {
        timer_.start(plan_->delayOf(plan_->shown()));
    }
}

} // namespace mf
