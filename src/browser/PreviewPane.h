#pragma once

#include "decoder/Picture.h"

#include <QFrame>
#include <QPixmap>

namespace mf {

// The preview pane: shows one picture zoomed to fit (one factor both ways, small
// pictures enlarged too), centred, inside a sunken edge.
class PreviewPane : public QFrame {
    Q_OBJECT
public:
    explicit PreviewPane(QWidget* parent = nullptr);

    void setPicture(const Picture& picture, const QString& sourcePath);
    const Picture& picture() const { return picture_; }
    // The file the picture was decoded from.
    const QString& sourcePath() const { return sourcePath_; }

    // Where the picture is drawn inside the pane (pixels), for a picture of this size.
    static QRectF fitRect(const QSizeF& picture, const QRectF& area);

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Picture picture_;
    QString sourcePath_;
    mutable QPixmap cache_;
};

} // namespace mf
