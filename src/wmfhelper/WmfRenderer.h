#pragma once

// Plays one metafile with libwmf onto a QImage through WmfPainterLayer.
// Runs inside the render helper; the benchmark also calls it in-process to
// measure what the isolation costs. Needs a QGuiApplication (fonts).

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <chrono>
#include <cstddef>

namespace mf::wmf {

struct RenderResult {
    int status = 0;      // a ReplyStatus
    int playerError = 0; // libwmf's wmf_error_t when the player failed
    QSize naturalSize;
    QImage image;       // ARGB32 premultiplied, white background
    bool empty = false; // the file draws nothing: the image is blank
};

class WmfRenderer {
public:
    // Memory libwmf may hold at once, and the largest single allocation.
    static constexpr std::size_t kMaxTotalAlloc = 256u * 1024 * 1024;
    static constexpr std::size_t kMaxSingleAlloc = 96u * 1024 * 1024;
    // The natural size, at most, of a file without a placeable header that draws nothing.
    static constexpr int kEmptySide = 96;

    // Renders at exactly requestedSize, or at the natural size (scaled down
    // to kMaxNaturalRenderSide) when it is empty. Playback stops with an
    // error once the time budget is spent.
    static RenderResult render(const QByteArray& bytes, QSize requestedSize, std::chrono::milliseconds budget);

    // The size an image is rendered at for this request and natural size.
    static QSize targetSize(QSize requested, QSize natural);

private:
    static RenderResult renderChecked(const QByteArray& bytes, QSize requestedSize, std::chrono::milliseconds budget);
};

} // namespace mf::wmf
