#pragma once

#include "decoder/local/DecodeResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>

#include <memory>

namespace mf::formats {

// Decodes the first frame of a JPEG XL file (libjxl, opened at run time) to
// the requested size, or whole when none is asked for: its orientation
// applied, colours converted to sRGB. maxPixels bounds the declared size.
// Safe to call from any thread.
DecodeResult decodeJxl(QByteArrayView bytes, const QSize& requested, qint64 maxPixels);

// The frames of an animated JPEG XL file, decoded one after another as
// decodeJxl decodes its first (at the canvas size), each composed on the
// canvas by the library. Not thread-safe.
class JxlFrames {
public:
    // Null for a still picture, or one whose frames cannot all be read.
    static std::unique_ptr<JxlFrames> open(const QByteArray& bytes, qint64 maxPixels);
    ~JxlFrames();

    int count() const { return count_; }
    int plays() const { return plays_; } // 0 for ever
    QSize size() const { return size_; }
    // The next frame and the milliseconds it shows for; false at the end or
    // when it cannot be decoded.
    bool next(QImage& frame, int& delayMs);
    // Back to the first frame.
    bool rewind();

private:
    JxlFrames();
    struct State;
    std::unique_ptr<State> state_;
    int count_ = 0;
    int plays_ = 0;
    QSize size_;
};

} // namespace mf::formats
