#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace mf {

// One view of a zoomed picture: its scale (viewport pixels per picture
// pixel), where its top-left corner lies in the viewport, and the viewport's
// size, all in the viewport's logical pixels.
struct ZoomFrame {
    double scale = 1;
    QPointF origin;
    QSize viewport;
    bool operator==(const ZoomFrame&) const = default;
};

// The viewer's zoom as arithmetic: the steps, zooming around a point, panning,
// and the part of the picture in view. At fit (the resting state) the
// viewer's layout rules size the picture; a zoom leaves fit from the view the
// layout showed. A picture smaller than the viewport on an axis is centred on
// it; a larger one always covers the viewport on that axis.
class ViewerZoom {
public:
    // The smallest and largest scales, and the scale above which pixels are
    // shown sharp (each one a square) rather than smoothed.
    static constexpr double kMinScale = 1.0 / 32;
    static constexpr double kMaxScale = 32;
    static constexpr double kSharpAbove = 4;

    // The next step up from a scale, and down (the scale itself at the ends).
    static double stepIn(double scale);
    static double stepOut(double scale);

    // A new picture (its own size in pixels): back to fit.
    void setPicture(const QSize& natural);
    // The viewport's new size; the picture point at its centre stays there.
    void setViewport(const QSize& viewport);
    QSize viewport() const { return frame_.viewport; }
    QSize natural() const { return natural_; }

    bool atFit() const { return fit_; }
    // Leaves fit from the view the layout shows: the picture at this scale
    // with its top-left corner at origin, taken as it is (the zoom that
    // follows finds the pixel under its anchor there, then holds the view).
    void leaveFit(double scale, const QPointF& origin);
    void backToFit() { fit_ = true; }

    // Zooms to a scale (held to the range), the picture point under anchor
    // (viewport pixels) staying under it where the edges allow.
    void zoomAround(double scale, const QPointF& anchor);
    // Moves the picture by delta, held so that it still covers the viewport.
    void panBy(const QPointF& delta);

    const ZoomFrame& frame() const { return frame_; }
    double scale() const { return frame_.scale; }
    // The scale that shows the whole picture in the viewport, at most 1.
    double fitScale() const;
    // Where the whole picture lies, in viewport pixels.
    QRectF pictureRect() const;
    // The part of the picture in view, in picture pixels.
    QRectF visibleSource() const;
    // The picture pixel under a viewport point.
    QPointF toPicture(const QPointF& point) const;
    // Larger than the viewport on either axis: a drag pans it.
    bool pannable() const;
    bool sharp() const { return frame_.scale > kSharpAbove; }

private:
    void hold();

    QSize natural_;
    ZoomFrame frame_;
    bool fit_ = true;
};

} // namespace mf
