#pragma once

#include "decoder/local/DecodeResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>

#include <memory>

namespace mf::formats {

// Decodes the primary image of an AVIF file (libavif with dav1d, opened at
// run time) to the requested size, or whole when none is asked for: rotation
// and mirroring applied, colours converted to sRGB. maxPixels bounds what the
// library may allocate. Safe to call from any thread.
DecodeResult decodeAvif(QByteArrayView bytes, const QSize& requested, qint64 maxPixels);

// The frames of an AVIF image sequence, decoded one after another as
// decodeAvif decodes its picture (at their natural size). Each frame is whole:
// the sequence needs no composing. Not thread-safe.
class AvifFrames {
public:
    // Null for a file of one image, or one that cannot be read.
    static std::unique_ptr<AvifFrames> open(const QByteArray& bytes, qint64 maxPixels);
    ~AvifFrames();

    int count() const { return count_; }
    QSize size() const { return size_; }
    // The next frame and the milliseconds it shows for; false at the end or
    // when it cannot be decoded.
    bool next(QImage& frame, int& delayMs);
    // Back to the first frame.
    bool rewind();

private:
    AvifFrames();
    struct State;
    std::unique_ptr<State> state_;
    int count_ = 0;
    QSize size_;
};

} // namespace mf::formats
