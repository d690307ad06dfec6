#pragma once

#include "decoder/local/Picture.h"

#include <QImage>
#include <QWidget>

namespace mf {

// The viewer's picture control: paints its picture into its whole size (natural
// or stretched) and reports the mouse to the viewer.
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
    Picture picture_;
    QImage scaled_; // the picture as painted at the control's size
};

} // namespace mf
