#pragma once

#include "ZoomRenderer.h"
#include "decoder/local/Picture.h"

#include <QImage>
#include <QWidget>

namespace mf {

// The viewer's picture control: paints its picture into its whole size (natural
// or stretched), or, zoomed, the view of a zoom frame over its whole size
// (the control then covers the viewing area); reports the mouse to the viewer.
class ViewerPicture : public QWidget {
    Q_OBJECT
public:
    explicit ViewerPicture(QWidget* parent = nullptr);

    // The picture, and optionally a copy already as it will be painted (at
    // the control's size in device pixels, in the screen's format), which
    // the first paint then copies as it is.
    void setPicture(const Picture& picture, const QImage& painted = QImage());
    const Picture& picture() const { return picture_; }
    // The picture as the next paint copies it (null when it is made then).
    const QImage& paintedCopy() const { return scaled_; }
    // A copy made elsewhere of the picture as painted at the control's size.
    void setPaintedCopy(const QImage& painted);

    // Paints this view of the picture: the render made for it off the
    // window's thread, or, until that is made, the picture drawn directly
    // (each pixel its nearest) under the last render of the same scale.
    void setZoomFrame(const ZoomFrame& frame);
    // Back to the picture stretched into the control.
    void clearZoom();
    bool isZoomed() const { return zoomed_; }
    const ZoomFrame& zoomFrame() const { return frame_; }
    // The last paint used the render made for its frame.
    bool paintedFromRender() const { return fromRender_; }
    ZoomRenderer& zoomRenderer() { return renderer_; }

signals:
    void pressed(Qt::MouseButton button, QPointF pos);
    void moved(QPointF pos);
    void released(Qt::MouseButton button, QPointF pos);
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void paintZoomed(QPainter& p, const QRect& exposed);

    Picture picture_;
    ZoomRenderer renderer_;
    ZoomFrame frame_;
    ZoomRender shown_; // the last render painted
    bool zoomed_ = false;
    bool fromRender_ = false;
    QImage scaled_; // the picture as painted at the control's size
};

} // namespace mf
