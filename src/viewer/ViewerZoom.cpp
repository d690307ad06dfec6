/*
 * Keeps one view of a picture as a scale and an origin, so that a viewport point is origin +
 * picture point * scale, and toPicture() is the inverse. setViewport(), zoomAround() and panBy()
 * first work out a new origin and then pass it through hold(), which applies the edge rules to
 * each axis on its own. setPicture() and leaveFit() store their values without holding them, so
 * the origin may lie outside those rules until the next held change.
 */
#include "ViewerZoom.h"

#include <algorithm>
#include <array>

namespace mf {

namespace {

// Each step about 1.5 or 1.33 times the last, through the round scales
// people look for (1:4, 1:2, 1:1, 2:1, 4:1, ...).
constexpr std::array kSteps{1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4,
                            1.0 / 3,  1.0 / 2,  2.0 / 3,  1.0,      1.5,     2.0,     3.0,
                            4.0,      6.0,      8.0,      12.0,     16.0,    24.0,    32.0};

// Scales this close count as one (a scale read back from pixel sizes is not exact).
constexpr double kSame = 1e-6;

// On one axis: a picture no larger than the viewport is centred; a larger
// one keeps covering it.
double held(double origin, double extent, double viewport)
{
    // A 600 pixel extent in an 800 pixel viewport lies at 100; a 1000 pixel one may have its
    // origin from -200 to 0.
    if (extent <= viewport)
        return (viewport - extent) / 2;
    // The branch above leaves only extent > viewport here, which keeps the clamp's lower bound
    // below its upper one.
    return std::clamp(origin, viewport - extent, 0.0);
}

} // namespace

double ViewerZoom::stepIn(double scale)
{
    // Relies on kSteps rising. The margin stops a step to the same scale: from 0.9999999 the next
    // is 1.5, not 1.
    for (const double s : kSteps)
        if (s > scale * (1 + kSame))
            return s;
    return kMaxScale;
}

double ViewerZoom::stepOut(double scale)
{
    for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it)
        if (*it < scale * (1 - kSame))
            return *it;
    return kMinScale;
}

void ViewerZoom::setPicture(const QSize& natural)
{
    natural_ = natural;
    fit_ = true;
    frame_.scale = 1;
    frame_.origin = QPointF();
}

void ViewerZoom::setViewport(const QSize& viewport)
{
    if (viewport == frame_.viewport)
        return;
    // Taken with the old viewport and origin, so it has to come before both are replaced.
    const QPointF centre = toPicture(QPointF(frame_.viewport.width(), frame_.viewport.height()) / 2);
    frame_.viewport = viewport;
    frame_.origin = QPointF(viewport.width(), viewport.height()) / 2 - centre * frame_.scale;
    hold();
}

void ViewerZoom::leaveFit(double scale, const QPointF& origin)
{
    fit_ = false;
    frame_.scale = std::clamp(scale, kMinScale, kMaxScale);
    frame_.origin = origin;
}

void ViewerZoom::zoomAround(double scale, const QPointF& anchor)
{
    // Read before the scale changes. With origin 0 and scale 1, zooming to 2 around 100 gives an
    // origin of 100 - 100 * 2 = -100; hold() may then shift it, and the anchor with it.
    const QPointF under = toPicture(anchor);
    fit_ = false;
    frame_.scale = std::clamp(scale, kMinScale, kMaxScale);
    frame_.origin = anchor - under * frame_.scale;
    hold();
}

void ViewerZoom::panBy(const QPointF& delta)
{
    frame_.origin += delta;
    hold();
}

double ViewerZoom::fitScale() const
{
    if (natural_.isEmpty() || frame_.viewport.isEmpty())
        return 1;
    // A 4000x3000 picture in an 800x800 viewport gives min(1, 0.2, 0.267) = 0.2.
    return std::min({1.0, double(frame_.viewport.width()) / natural_.width(),
                     double(frame_.viewport.height()) / natural_.height()});
}

QRectF ViewerZoom::pictureRect() const
{
    return QRectF(frame_.origin, QSizeF(natural_) * frame_.scale);
}

QRectF ViewerZoom::visibleSource() const
{
    const QRectF shown = pictureRect().intersected(QRectF(QPointF(), QSizeF(frame_.viewport)));
    if (shown.isEmpty())
        return {};
    // The division can land a hair outside the picture, so the result is cut to it again.
    return QRectF(toPicture(shown.topLeft()), toPicture(shown.bottomRight()))
        .intersected(QRectF(QPointF(), QSizeF(natural_)));
}

QPointF ViewerZoom::toPicture(const QPointF& point) const
{
    return (point - frame_.origin) / frame_.scale;
}

bool ViewerZoom::pannable() const
{
    const QSizeF extent = QSizeF(natural_) * frame_.scale;
    return extent.width() > frame_.viewport.width() + kSame || extent.height() > frame_.viewport.height() + kSame;
}

void ViewerZoom::hold()
{
    const QSizeF extent = QSizeF(natural_) * frame_.scale;
    frame_.origin = QPointF(held(frame_.origin.x(), extent.width(), frame_.viewport.width()),
                            held(frame_.origin.y(), extent.height(), frame_.viewport.height()));
}

} // namespace mf
