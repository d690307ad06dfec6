#pragma once

#include "decoder/PictureLoader.h"
#include "decoder/animation/AnimationPlayer.h"
#include "decoder/local/Picture.h"

#include <QFrame>
#include <QPixmap>
#include <QTimer>

namespace mf {

// The preview pane: shows one picture zoomed to fit (one factor both ways, small
// pictures enlarged too), centred, inside a sunken edge. Pictures decode off
// the user-interface thread: the pane keeps showing the previous one until the
// latest requested has decoded, with a busy pointer once that takes a while.
class PreviewPane : public QFrame {
    Q_OBJECT
public:
    explicit PreviewPane(const Decoder& decoder, QWidget* parent = nullptr);

    void setPicture(const Picture& picture, const QString& sourcePath);
    // Decodes a file to fit this box (device pixels) on a worker; `loaded`
    // brings the result of the latest request only.
    void load(const QString& path, const QSize& box);
    bool isLoading() const { return loader_.isPending(); }
    PictureLoader& loader() { return loader_; }
    const Picture& picture() const { return picture_; }
    // The file the picture was decoded from.
    const QString& sourcePath() const { return sourcePath_; }
    // An animated picture (GIF, WebP, APNG) plays here, fitted to the pane.
    AnimationPlayer& animation() { return animation_; }
    // Why the animation shown stopped part way (it shows its first frame
    // then); empty while it plays, and for a still picture.
    const QString& stopped() const { return stopped_; }

    // Where the picture is drawn inside the pane (pixels), for a picture of this size.
    static QRectF fitRect(const QSizeF& picture, const QRectF& area);

signals:
    void doubleClicked();
    // The latest load's result; the caller decides what the pane shows.
    void loaded(const QString& path, const mf::DecodeResult& result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Picture picture_;
    QString sourcePath_;
    mutable QPixmap cache_;
    PictureLoader loader_;
    QTimer busy_;
    AnimationPlayer animation_;
    QImage frame_; // the animation's frame shown, in place of the picture's first
    QString stopped_;
};

} // namespace mf
