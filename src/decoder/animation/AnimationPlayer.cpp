#include "decoder/animation/AnimationPlayer.h"

#include "core/NativeFs.h"
#include "decoder/local/DamageCheck.h"
#include "decoder/local/DecodeBudget.h"
#include "decoder/local/DecodeResult.h"
#include "decoder/local/animation/FrameSource.h"
#include "decoder/local/formats/ModernFormats.h"
#include "decoder/service/DecodeService.h"

#include <QFile>

namespace mf {

namespace {

// Animations larger than this are shown still (their first frame).
constexpr qint64 kMaxAnimationFileBytes = qint64(256) << 20;
// The first batch, asked for before the frames' size is known.
constexpr int kFirstBatchFrames = 2;

} // namespace

// One animation's file, open for the worker to read. Its batches are asked
// for one at a time, each under the ticket of the play it belongs to.
struct AnimationPlayer::Job {
    QFile file;
    PictureFormat format = PictureFormat::Unknown;
    QSize box;
    QSize frameSize;
    DecodeService* service = nullptr;
};

AnimationPlayer::AnimationPlayer(DecodeService& service, QObject* parent) : QObject(parent), service_(&service)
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
    plays_.drop();
    job_.reset();
    plan_.reset();
    frames_.clear();
    first_ = QImage();
    canvas_ = QSize();
    timer_.stop();
    decoding_ = false;
    waiting_ = false;
    paused_ = false;
}

void AnimationPlayer::start(const QString& path, const QSize& box)
{
    stop();
    const LatestRequest::Ticket ticket = plays_.issue();
    auto job = std::make_shared<Job>();
    job->box = box;
    job->service = service_;
    job_ = job;
    const qint64 budget = budget_;
    auto open = [ticket, job, path, budget]() -> std::optional<FrameBatch> {
        QFile& file = job->file;
        if (!native::openForRead(path, file) || file.size() > kMaxAnimationFileBytes)
            return std::nullopt;
        // Most pictures are still: their first bytes say so.
        constexpr qint64 kHeadBytes = 64 * 1024;
        const QByteArray head = file.peek(kHeadBytes);
        if (!FrameSource::mayAnimate(head))
            return std::nullopt;
        // The structure is checked here, as for any picture, before a worker
        // sees it.
        job->format = detectFormat(head.first(qMin<qsizetype>(head.size(), 64)));
        // A picture decoded whole is checked whole, as the still picture
        // was; its bytes count while held.
        std::optional<DecodeBudget::Reservation> reading;
        if (formats::isWholeFileFormat(job->format))
            reading.emplace(DecodeBudget::shared(), file.size());
        const PictureCheck check = checkPicture(job->format, file.handle(), file.size(), kMaxDecodePixels);
        reading.reset();
        if (check.verdict != PictureCheck::Verdict::Sound || !ticket.isCurrent())
            return std::nullopt;
        FrameBatch batch =
            job->service->decodeFrames(file.handle(), file.size(), job->format, job->box, 0, kFirstBatchFrames, budget);
        if (batch.failure.number == kInvalidPicture)
            return std::nullopt; // a picture that does not animate stays still
        return batch;
    };
    runForLatest(worker_, this, ticket, std::move(open),
                 [this](const LatestRequest::Ticket&, FrameBatch&& batch) { opened(std::move(batch)); });
}

void AnimationPlayer::opened(FrameBatch batch)
{
    if (batch.failure.number != 0) {
        halt(batch.failure.description);
        return;
    }
    const AnimationInfo info = batch.info;
    job_->frameSize = FrameSource::frameSize(info.canvas, job_->box);
    const qint64 frameBytes = qint64(job_->frameSize.width()) * job_->frameSize.height() * 4;
    plan_.emplace(info.frameCount, frameBytes, info.plays, budget_);
    canvas_ = info.canvas;
    emit started(info.canvas, info.frameCount);
    if (!plan_)
        return; // stopped by a receiver
    decoded(0, std::move(batch));
}

void AnimationPlayer::decodeNext()
{
    if (decoding_ || !plan_ || !job_)
        return;
    const std::optional<qint64> position = plan_->nextToDecode();
    if (!position)
        return;
    decoding_ = true;
    const int index = plan_->indexOf(*position);
    const int count = plan_->decodableNow();
    const qint64 at = *position;
    auto decode = [job = job_, index, count] {
        const qint64 bytes = qint64(count) * job->frameSize.width() * job->frameSize.height() * 4;
        // The frames the worker makes count in this process's budget while
        // it works: they are mapped here.
        DecodeBudget::Reservation reservation(DecodeBudget::shared(), bytes);
        return job->service->decodeFrames(job->file.handle(), job->file.size(), job->format, job->box, index, count,
                                          bytes);
    };
    runForLatest(worker_, this, plays_.current(), std::move(decode),
                 [this, at](const LatestRequest::Ticket&, FrameBatch&& batch) { decoded(at, std::move(batch)); });
}

bool AnimationPlayer::take(qint64 position, FrameBatch& batch)
{
    if (batch.failure.number != 0)
        return false;
    // Frames past what the plan wants now (a first batch larger than its
    // window) are let go.
    for (size_t i = 0; i < batch.frames.size() && plan_->nextToDecode() == position; ++i, ++position) {
        if (position == 0)
            first_ = batch.frames[i];
        plan_->decoded(position, batch.delays[i]);
        frames_.insert(plan_->slotOf(position), std::move(batch.frames[i]));
    }
    if (batch.ended && plan_->nextToDecode() == position)
        plan_->decodeFailed(position);
    return true;
}

void AnimationPlayer::decoded(qint64 position, FrameBatch batch)
{
    if (!plan_)
        return;
    decoding_ = false;
    if (!take(position, batch)) {
        halt(batch.failure.description);
        return;
    }
    // A cut-short animation whose first frame failed shows nothing more.
    if (plan_->shown() < 0 && !plan_->isHeld(0) && !plan_->nextToDecode()) {
        stop();
        return;
    }
    if (plan_->shown() < 0 && plan_->isHeld(0))
        showFrame(0);
    else if (waiting_ && plan_->following() && plan_->isHeld(*plan_->following()))
        showFrame(*plan_->following());
    else if (waiting_ && !plan_->following())
        emit finished();
    decodeNext();
}

void AnimationPlayer::halt(const QString& why)
{
    const QImage first = first_;
    stop();
    if (!first.isNull())
        emit frameShown(first, 0);
    emit failed(why);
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
