/*
 * Draws a small monitor centred in the widget with the picture laid on it. The setters store a
 * value and ask for a repaint; paintEvent places the picture in real screen pixels and then
 * shrinks the rectangles, so the image may be smaller than its natural size.
 */
#include "BackgroundPreview.h"

#include "desktops/BackgroundLayout.h"

#include <QPainter>

namespace mf {

BackgroundPreview::BackgroundPreview(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(240, 150);
    setAccessibleName(QStringLiteral("Preview of the background"));
}

void BackgroundPreview::setPicture(const QImage& picture, const QSize& naturalSize)
{
    picture_ = picture;
    natural_ = naturalSize.isEmpty() ? picture.size() : naturalSize;
    update();
}

void BackgroundPreview::setScreen(const QSize& pixels)
{
    if (!pixels.isEmpty())
        screen_ = pixels;
    update();
}

void BackgroundPreview::setFit(BackgroundFit fit)
{
    fit_ = fit;
    update();
}

QRectF BackgroundPreview::screenRect() const
{
    // Leaves 8 pixels a side, enough for the 6-pixel bezel painted outside this rectangle. A 320
    // by 200 widget has room for 304 by 184, so a 1280 by 1024 screen becomes 230 by 184.
    const QSizeF room = QSizeF(size()) - QSizeF(16, 16);
    const QSizeF shown = QSizeF(screen_).scaled(room, Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void BackgroundPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF screen = screenRect();
    // The bezel, and the desktop's colour behind the picture.
    p.fillRect(screen.adjusted(-6, -6, 6, 6), QColor(40, 40, 40));
    p.fillRect(screen, QColor(32, 74, 135));
    if (picture_.isNull())
        return;
    // One factor serves both axes because screenRect() keeps the screen's shape.
    const double scale = screen.width() / screen_.width();
    p.save();
    p.setClipRect(screen);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QRectF& r : backgroundPlacement(QSizeF(natural_), QSizeF(screen_), fit_)) {
        const QRectF target(screen.topLeft() + r.topLeft() * scale, r.size() * scale);
        if (target.intersects(screen))
            p.drawImage(target, picture_);
    }
    p.restore();
}

} // namespace mf
