#pragma once

#include "core/LatestRequest.h"
#include "decoder/animation/FramePlan.h"
#include "decoder/service/FrameBatch.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>

namespace mf {

class DecodeService;

// Plays an animated GIF, WebP, PNG, AVIF or JPEG XL: its frames are decoded in order by the
// decode service's worker, a batch at a time, a few ahead of the one shown,
// at most a budget's bytes of them held; the user-interface thread shows each
// for as long as the file says and follows its loop count. A still picture
// leaves the player idle. When the worker fails part way (it crashed, took
// too long, misbehaved) the animation stops on its first frame and failed()
// says why.
class AnimationPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultBudgetBytes = qint64(64) << 20;

    // service: whose worker decodes the frames.
    explicit AnimationPlayer(DecodeService& service, QObject* parent = nullptr);
    // Waits for the frame decoding now; nothing more is delivered.
    ~AnimationPlayer() override;

    // Plays this file's animation, its frames fitted to the box (empty: at the
    // canvas size), in place of whatever played before.
    void start(const QString& path, const QSize& box = QSize());
    void stop();
    // Pauses on the frame shown, or goes on from it.
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }
    // An animation is loaded (playing, paused or played out).
    bool isAnimating() const { return plan_.has_value(); }
    QSize canvasSize() const { return canvas_; }
    // The bytes the frames held take.
    qint64 heldBytes() const;
    int heldFrames() const { return int(frames_.size()); }
    const std::optional<FramePlan>& plan() const { return plan_; }
    void setBudget(qint64 bytes) { budget_ = bytes; }
    // Another service to decode the frames from the next start on (tests
    // give one of their own).
    void setService(DecodeService* service) { service_ = service; }

signals:
    // The file animates: its canvas size (before fitting) and frame count.
    void started(QSize canvas, int frameCount);
    // Show this frame now (the first frame too).
    void frameShown(const QImage& frame, qint64 position);
    // The last play has ended on its last frame.
    void finished();
    // The animation has stopped on its first frame (shown again) because its
    // frames could not be decoded; why says so for the user.
    void failed(const QString& why);

private:
    struct Job;
    void opened(FrameBatch batch);
    void decodeNext();
    void decoded(qint64 position, FrameBatch batch);
    // Takes a batch's frames from position on; false when it failed.
    bool take(qint64 position, FrameBatch& batch);
    void halt(const QString& why);
    void showFrame(qint64 position);
    void tick();

    QThreadPool worker_;
    QTimer timer_;
    LatestRequest plays_; // the play the worker's batches belong to
    std::shared_ptr<Job> job_;
    std::optional<FramePlan> plan_;
    QHash<qint64, QImage> frames_;
    QSize canvas_;
    QImage first_; // the first frame, shown again when the animation fails
    DecodeService* service_;
    qint64 budget_ = kDefaultBudgetBytes;
    bool decoding_ = false;
    bool waiting_ = false; // the next frame is due but not decoded yet
    bool paused_ = false;
};

} // namespace mf
