#include "ViewerPicture.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace mf {

namespace {

// Above this many pixels a stretched picture is drawn scaled on the fly, region
// by region, instead of being kept scaled in memory.
constexpr qint64 kMaxScaledPixels = 48'000'000;

} // namespace

ViewerPicture::ViewerPicture(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Picture"));
    connect(&renderer_, &ZoomRenderer::ready, this, [this] {
        if (zoomed_)
            update();
    });
}

void ViewerPicture::setPicture(const Picture& picture, const QImage& painted)
{
    picture_ = picture;
    renderer_.setPicture(picture);
    shown_ = ZoomRender();
    scaled_ = painted;
    if (!scaled_.isNull())
        scaled_.setDevicePixelRatio(devicePixelRatioF());
    update();
}

void ViewerPicture::setPaintedCopy(const QImage& painted)
{
    scaled_ = painted;
    scaled_.setDevicePixelRatio(devicePixelRatioF());
    update();
}

void ViewerPicture::setZoomFrame(const ZoomFrame& frame)
{
    if (zoomed_ && frame == frame_)
        return;
    zoomed_ = true;
    frame_ = frame;
    update();
}

void ViewerPicture::clearZoom()
{
    if (!zoomed_)
        return;
    zoomed_ = false;
    update();
}

void ViewerPicture::paintZoomed(QPainter& p, const QRect& exposed)
{
    const qreal dpr = devicePixelRatioF();
    p.fillRect(exposed, palette().window());
    if (const ZoomRender* made = renderer_.find(frame_, dpr)) {
        p.drawImage(QPointF(made->at) / dpr, made->image);
        shown_ = *made;
        fromRender_ = true;
        return;
    }
    fromRender_ = false;
    renderer_.request(frame_, dpr);
    const QImage& own = picture_.image();
    if (own.isNull())
        return;
    p.save();
    p.setClipRect(exposed);
    p.drawImage(QRectF(frame_.origin, QSizeF(picture_.naturalSize()) * frame_.scale), own);
    // A pan keeps the scale: the view made before, moved, covers most of it smoothly.
    if (!shown_.isNull() && shown_.frame.scale == frame_.scale && shown_.dpr == dpr)
        p.drawImage(QPointF(shown_.at) / dpr + (frame_.origin - shown_.frame.origin), shown_.image);
    p.restore();
}

void ViewerPicture::resizeEvent(QResizeEvent*)
{
    // A copy given to setPicture before the control is resized survives this if it was made for
    // the new size.
    if (!scaled_.isNull() && scaled_.size() != size() * devicePixelRatioF())
        scaled_ = QImage();
}

void ViewerPicture::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect exposed = event->rect();
    if (picture_.isNull()) {
        p.fillRect(exposed, palette().window());
        return;
    }
    if (zoomed_) {
        paintZoomed(p, exposed);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * dpr).toSize();
    const QImage& own = picture_.image();
    const QRectF source(exposed.x() * dpr, exposed.y() * dpr, exposed.width() * dpr, exposed.height() * dpr);
    // A picture with transparent parts shows the window's colour through
    // them, as the preview does (this widget paints every pixel itself, so
    // nothing is beneath it but what was there before: black, at first).
    const auto draw = [&](const QImage& image) {
        if (image.hasAlphaChannel())
            p.fillRect(exposed, palette().window());
        p.drawImage(QRectF(exposed), image, source);
    };
    if (!scaled_.isNull() && scaled_.size() == device) {
        draw(scaled_);
        return;
    }
    if (!own.isNull() && own.size() == device && !picture_.vectorSource()) {
        // At its own size: copy the exposed part only.
        draw(own);
        return;
    }
    if (qint64(device.width()) * device.height() <= kMaxScaledPixels) {
        if (scaled_.isNull() || scaled_.size() != device) {
            // A metafile renders afresh at this size; a raster is scaled smoothly.
            scaled_ = (!own.isNull() && own.size() == device) ? own : picture_.rendered(device);
            scaled_.setDevicePixelRatio(dpr);
        }
        if (!scaled_.isNull()) {
            draw(scaled_);
            return;
        }
    }
    p.fillRect(exposed, palette().window());
    p.setClipRect(exposed);
    picture_.paint(p, QRectF(rect()));
}

void ViewerPicture::mousePressEvent(QMouseEvent* event)
{
    emit pressed(event->button(), event->position());
}

void ViewerPicture::mouseMoveEvent(QMouseEvent* event)
{
    emit moved(event->position());
}

void ViewerPicture::mouseReleaseEvent(QMouseEvent* event)
{
    emit released(event->button(), event->position());
}

void ViewerPicture::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class would treat this as another press, so it is not called.
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

} // namespace mf
