#include "ViewerZoomControl.h"

#include "ViewerGeometry.h"
#include "ViewerPicture.h"
#include "core/Twips.h"
#include "ui/ButtonPictures.h"

#include <QWheelEvent>

namespace mf {

namespace {

// The views a zoom step will show are made this long after the pointer rests.
constexpr int kAheadAfterMs = 120;
// One notch of a mouse wheel.
constexpr int kWheelNotch = 120;

} // namespace

ViewerZoomControl::ViewerZoomControl(Host& host, ViewerPicture& control, QWidget& viewport)
    : QObject(&control), host_(host), control_(control), viewport_(viewport)
{
    ahead_.setSingleShot(true);
    ahead_.setInterval(kAheadAfterMs);
    connect(&ahead_, &QTimer::timeout, this, &ViewerZoomControl::prepareAhead);
}

bool ViewerZoomControl::isPreparing() const
{
    return ahead_.isActive() || !control_.zoomRenderer().isIdle();
}

void ViewerZoomControl::newPicture()
{
    zoom_.setPicture(host_.shownPicture().naturalSize());
    dragging_ = false;
    control_.clearZoom();
    ahead_.start();
}

void ViewerZoomControl::dropZoom()
{
    if (zoom_.atFit())
        return;
    zoom_.backToFit();
    dragging_ = false;
    control_.clearZoom();
    host_.layoutRules().leaveZoom();
}

QPointF ViewerZoomControl::centre() const
{
    return QPointF(viewport_.width(), viewport_.height()) / 2;
}

ViewerZoom ViewerZoomControl::fitView() const
{
    ViewerZoom view = zoom_;
    const QSize natural = host_.shownPicture().naturalSize();
    view.setViewport(viewport_.size());
    view.leaveFit(natural.width() > 0 ? double(control_.width()) / natural.width() : 1, QPointF(control_.pos()));
    return view;
}

void ViewerZoomControl::leaveFit()
{
    if (!zoom_.atFit())
        return;
    host_.syncLayout();
    zoom_ = fitView();
    fitFrame_ = ZoomFrame{zoom_.scale(), QPointF(), control_.size()};
    fitLayout_ = host_.layoutRules().layout();
    fitWindow_ = host_.windowSize();
}

void ViewerZoomControl::backToFit()
{
    zoom_.backToFit();
    dragging_ = false;
    control_.clearZoom();
    host_.syncLayout();
    ViewerGeometry& geo = host_.layoutRules();
    geo.leaveZoom();
    ViewerLayout& s = geo.layout();
    if (host_.windowSize() == fitWindow_ && fitLayout_.naturalWidth == s.naturalWidth &&
        fitLayout_.naturalHeight == s.naturalHeight) {
        // The window as it was zoomed from: the layout it had then, where the window is now.
        ViewerLayout back = fitLayout_;
        back.left = s.left;
        back.top = s.top;
        back.autoCenterOn = s.autoCenterOn;
        back.autoFitOn = s.autoFitOn;
        s = back;
    } else {
        // Resized meanwhile: laid out afresh, as the window settles when first shown with the picture.
        const QSizeF natural = host_.shownPicture().naturalSizeTwips();
        geo.showNewPicture(float(natural.width()), float(natural.height()));
        geo.Form_Resize();
    }
    host_.applyLayout();
    // The fit view made while zoomed is the copy to paint.
    if (const ZoomRender* made = control_.zoomRenderer().find(fitFrame_, control_.devicePixelRatioF());
        made && control_.size() == fitFrame_.viewport && made->at.isNull())
        control_.setPaintedCopy(made->image);
}

void ViewerZoomControl::applyZoom()
{
    const QSizeF extent = QSizeF(host_.shownPicture().naturalSize()) * zoom_.scale() * kTwipsPerPixel;
    host_.layoutRules().setZoomedSize(float(extent.width()), float(extent.height()));
    host_.applyLayout();
    ahead_.start();
}

void ViewerZoomControl::applyToControl()
{
    if (zoom_.atFit())
        return;
    control_.setGeometry(viewport_.rect());
    control_.setVisible(true);
    zoom_.setViewport(viewport_.size());
    control_.setZoomFrame(zoom_.frame());
    if (zoom_.pannable())
        control_.setCursor(ButtonPictures::handCursor(dragging_));
    else
        control_.unsetCursor();
}

void ViewerZoomControl::zoomTo(double scale, const QPointF& anchor)
{
    if (host_.shownPicture().isNull() || !control_.isVisible())
        return;
    leaveFit();
    zoom_.zoomAround(scale, anchor);
    applyZoom();
}

void ViewerZoomControl::zoomIn(const QPointF& anchor)
{
    zoomTo(ViewerZoom::stepIn(zoom_.atFit() ? fitView().scale() : zoom_.scale()), anchor);
}

void ViewerZoomControl::zoomOut(const QPointF& anchor)
{
    zoomTo(ViewerZoom::stepOut(zoom_.atFit() ? fitView().scale() : zoom_.scale()), anchor);
}

void ViewerZoomControl::zoomToFit()
{
    if (host_.shownPicture().isNull())
        return;
    // At fit already, the layout stays as it is.
    if (!zoom_.atFit())
        backToFit();
    // A layout larger than the viewing area (Auto Fit off, or a fit too wide
    // for the screen) is scaled down until the whole picture shows.
    if (control_.width() > viewport_.width() || control_.height() > viewport_.height()) {
        leaveFit();
        zoom_.zoomAround(zoom_.fitScale(), centre());
        applyZoom();
    }
}

bool ViewerZoomControl::key(int key)
{
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomIn(centre());
        return true;
    case Qt::Key_Minus:
        zoomOut(centre());
        return true;
    case Qt::Key_0:
        zoomToFit();
        return true;
    case Qt::Key_1:
        zoomTo(1, centre());
        return true;
    default:
        return false;
    }
}

bool ViewerZoomControl::wheel(QWheelEvent& event)
{
    const QPointF at = viewport_.mapFromGlobal(event.globalPosition());
    if (host_.shownPicture().isNull() || !viewport_.rect().contains(at.toPoint()))
        return false;
    // Alone, the wheel zooms a picture larger than the window; with Ctrl, any.
    const bool larger = zoom_.atFit() ? control_.width() > viewport_.width() || control_.height() > viewport_.height()
                                      : zoom_.pannable();
    if (!(event.modifiers() & Qt::ControlModifier) && !larger)
        return false;
    // A fine-grained wheel (a touchpad) adds up to whole notches.
    wheelAngle_ += event.angleDelta().y();
    while (wheelAngle_ >= kWheelNotch) {
        wheelAngle_ -= kWheelNotch;
        zoomIn(at);
    }
    while (wheelAngle_ <= -kWheelNotch) {
        wheelAngle_ += kWheelNotch;
        zoomOut(at);
    }
    pointer_ = at;
    return true;
}

bool ViewerZoomControl::press(Qt::MouseButton button, const QPointF& pos)
{
    menuAnchor_ = pos + QPointF(control_.pos());
    // Zoomed, the control stays over the viewing area and the view moves under it.
    if (zoom_.atFit() || button != Qt::LeftButton)
        return false;
    dragging_ = true;
    last_ = pos;
    host_.applyLayout();
    return true;
}

bool ViewerZoomControl::move(const QPointF& pos)
{
    pointer_ = pos + QPointF(control_.pos());
    ahead_.start();
    if (zoom_.atFit())
        return false;
    if (dragging_) {
        zoom_.panBy(pos - last_);
        last_ = pos;
        control_.setZoomFrame(zoom_.frame());
    }
    return true;
}

bool ViewerZoomControl::release()
{
    if (zoom_.atFit())
        return false;
    dragging_ = false;
    host_.applyLayout();
    return true;
}

void ViewerZoomControl::prepareAhead()
{
    if (host_.shownPicture().isNull() || !host_.windowVisible() || !control_.isVisible())
        return;
    const ViewerZoom base = zoom_.atFit() ? fitView() : zoom_;
    QList<QPointF> anchors{centre()};
    if (viewport_.rect().contains(pointer_.toPoint()) && pointer_ != centre())
        anchors << pointer_;
    QList<ZoomFrame> frames;
    for (const QPointF& anchor : anchors) {
        for (const double scale : {ViewerZoom::stepIn(base.scale()), ViewerZoom::stepOut(base.scale())}) {
            ViewerZoom next = base;
            next.zoomAround(scale, anchor);
            frames << next.frame();
        }
    }
    // Zoomed, the way back to fit too.
    if (!zoom_.atFit() && !fitFrame_.viewport.isEmpty())
        frames << fitFrame_;
    control_.zoomRenderer().prepare(frames, control_.devicePixelRatioF());
}

} // namespace mf
