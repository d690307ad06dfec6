#pragma once

#include "ViewerZoom.h"
#include "core/LatestRequest.h"
#include "decoder/local/Picture.h"

#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <memory>

namespace mf {

// A zoomed view as painted: the part of the picture in view, in device
// pixels, and where in the viewport (device pixels) its top-left corner goes.
struct ZoomRender {
    ZoomFrame frame;
    qreal dpr = 1;
    QImage image;
    QPoint at;
    bool isNull() const { return image.isNull(); }
    bool shows(const ZoomFrame& f, qreal d) const { return !image.isNull() && frame == f && dpr == d; }
};

// The drawings of a vector picture made at each zoomed size, shared by the
// renders of one picture (a pan or a second anchor at the same scale draws
// nothing again); the last few are kept. Safe from any thread.
class ZoomDrawings {
public:
    QImage at(const Picture& picture, const QSize& size);

private:
    QMutex mutex_;
    QList<QImage> made_;
};

// Makes the viewer's zoomed views off the window's thread: the one asked for
// (the latest request winning) and the few likely next (the next step in and
// out), so a step finds its view made and only swaps and paints.
class ZoomRenderer : public QObject {
    Q_OBJECT
public:
    explicit ZoomRenderer(QObject* parent = nullptr);
    // Waits for the renders running now; their results are dropped.
    ~ZoomRenderer() override;

    // The visible part of the picture under the frame at the screen's density:
    // scaled smoothly (area-averaged down, interpolated up), each picture
    // pixel a sharp square above ViewerZoom::kSharpAbove; a drawing (SVG,
    // metafile) is drawn afresh at the scale (taken from `drawings` when made there before).
    static ZoomRender render(const Picture& picture, const ZoomFrame& frame, qreal dpr,
                             ZoomDrawings* drawings = nullptr);

    // A new picture: every render made or asked for is let go.
    void setPicture(const Picture& picture);
    // The render of exactly this view when one is made, or null.
    const ZoomRender* find(const ZoomFrame& frame, qreal dpr) const;
    // Makes this view unless it is made or on its way; `ready` when done.
    void request(const ZoomFrame& frame, qreal dpr);
    // The views likely next, made after the one asked for; replaces the
    // former list (and lets go of what it made).
    void prepare(const QList<ZoomFrame>& frames, qreal dpr);
    bool isIdle() const { return running_ == 0; }

signals:
    // A view asked for or prepared has been made.
    void ready();

private:
    void run(const ZoomFrame& frame, qreal dpr, LatestRequest::Ticket ticket, bool ahead);

    QThreadPool pool_;
    Picture picture_;
    std::shared_ptr<ZoomDrawings> drawings_;
    LatestRequest asked_;
    LatestRequest ahead_;
    ZoomRender current_;
    ZoomFrame askedFrame_;
    qreal askedDpr_ = 0;
    QList<ZoomRender> prepared_;
    int running_ = 0;
};

} // namespace mf
