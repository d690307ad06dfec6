#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

namespace mf {

// What an animation's file says of it as a whole.
struct AnimationInfo {
    int frameCount = 0;
    QSize canvas;  // the size every frame is shown at (before scaling to the box)
    int plays = 0; // how many times it runs, 0 for ever
};

// Decodes an animation's frames in order from its bytes: each frame whole,
// composed on the canvas with the disposal and blending its format says, and
// scaled to fit the box it was opened with. What the decode worker runs for
// an animation's frames; the program asks the worker (DecodeService) and
// never decodes them itself. Not thread-safe; one thread at a time may use it.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual AnimationInfo info() const = 0;
    // The next frame and the milliseconds its file shows it for; false when
    // it cannot be decoded (or there are no more).
    virtual bool next(QImage& frame, int& delayMs) = 0;
    // Passes over the next frame without making it (composing only what the
    // later frames are drawn over); false as next() would be.
    virtual bool skip() = 0;
    // Back to the first frame.
    virtual void rewind() = 0;

    // Whether a file starting with these bytes can be an animation: a GIF, a
    // WebP whose header says so, a PNG with an animation chunk before its
    // image data, an AVIF image sequence, or a JPEG XL file. False rules it
    // out without reading the rest.
    static bool mayAnimate(QByteArrayView head);

    // The size frames of this canvas are made at for the box (empty: the
    // canvas's own): a canvas larger than the box is scaled to fit it.
    static QSize frameSize(const QSize& canvas, const QSize& box);

    // The frames of an animated GIF, WebP, PNG, AVIF or JPEG XL; null for a
    // still picture or one whose animation cannot be read. Frames are made at frameSize().
    static std::unique_ptr<FrameSource> open(const QByteArray& bytes, const QSize& box, qint64 maxPixels);
};

} // namespace mf
