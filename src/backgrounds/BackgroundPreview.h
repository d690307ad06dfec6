#pragma once

#include "desktops/BackgroundFit.h"

#include <QImage>
#include <QSize>
#include <QWidget>

namespace mf {

// The picture as the desktop would show it: a small screen of the screen's
// shape, with the picture placed by the fit (see backgroundPlacement).
class BackgroundPreview : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundPreview(QWidget* parent = nullptr);

    void setPicture(const QImage& picture, const QSize& naturalSize);
    void setScreen(const QSize& pixels);
    void setFit(BackgroundFit fit);
    // The screen's rectangle inside the widget.
    QRectF screenRect() const;

    QSize sizeHint() const override { return QSize(320, 200); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage picture_;
    QSize natural_;
    QSize screen_{1280, 1024};
    BackgroundFit fit_ = BackgroundFit::Fill;
};

} // namespace mf
