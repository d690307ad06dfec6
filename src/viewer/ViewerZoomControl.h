#pragma once

#include "ViewerLayout.h"
#include "ViewerZoom.h"

#include <QObject>
#include <QPointF>
#include <QSize>
#include <QTimer>

class QWheelEvent;
class QWidget;

namespace mf {

class Picture;
class ViewerGeometry;
class ViewerPicture;

// The viewer's zoom over its picture control and viewing area: leaving the
// fit view and coming back to it, steps around a point from the wheel, the
// keys and the menu, panning by drag while zoomed, and the views of the next
// steps made ahead while the pointer rests. The arithmetic is ViewerZoom's;
// the window's layout rules stay the host's.
class ViewerZoomControl : public QObject {
    Q_OBJECT
public:
    // What the viewer window lends the zoom.
    class Host {
    public:
        virtual ~Host() = default;
        virtual const Picture& shownPicture() const = 0;
        virtual ViewerGeometry& layoutRules() = 0;
        // Takes the window's place and frame into the layout, and applies the layout to the window.
        virtual void syncLayout() = 0;
        virtual void applyLayout() = 0;
        virtual QSize windowSize() const = 0;
        virtual bool windowVisible() const = 0;
    };

    ViewerZoomControl(Host& host, ViewerPicture& control, QWidget& viewport);

    const ViewerZoom& zoom() const { return zoom_; }
    bool atFit() const { return zoom_.atFit(); }
    // The views of the next steps are still being made.
    bool isPreparing() const;

    // A new picture: at fit, and its next steps made ahead soon.
    void newPicture();
    // The layout rules are to lay the window out again: back to fit, without a layout of its own.
    void dropZoom();

    void zoomIn(const QPointF& anchor);
    void zoomOut(const QPointF& anchor);
    void zoomTo(double scale, const QPointF& anchor);
    // The layout the zoom began from (or, where that is larger than the
    // viewing area, the whole picture in it).
    void zoomToFit();
    // Back to the layout the zoom began from, as it was.
    void backToFit();

    // + - 0 1: true when the key was a zoom key.
    bool key(int key);
    // The wheel over the viewing area: true when it zoomed.
    bool wheel(QWheelEvent& event);
    // The mouse on the picture control (its own coordinates). While zoomed a
    // left press and a move pan; true when the zoom took the event.
    bool press(Qt::MouseButton button, const QPointF& pos);
    bool move(const QPointF& pos);
    bool release();
    // The point the pop-up menu was opened at, in the viewing area.
    QPointF menuAnchor() const { return menuAnchor_; }

    // The end of the host's layout: zoomed, the control covers the viewing
    // area and shows the zoom's view of it.
    void applyToControl();

private:
    ViewerZoom fitView() const;
    void leaveFit();
    void applyZoom();
    void prepareAhead();
    QPointF centre() const;

    Host& host_;
    ViewerPicture& control_;
    QWidget& viewport_;
    ViewerZoom zoom_;
    ZoomFrame fitFrame_;     // the fit view as the control paints it, for the way back
    ViewerLayout fitLayout_; // the layout zoomed from, and the window's size then
    QSize fitWindow_;
    QTimer ahead_;
    bool dragging_ = false;
    QPointF last_;
    QPointF pointer_{-1, -1}; // the pointer over the viewing area, or outside it
    QPointF menuAnchor_;
    int wheelAngle_ = 0;
};

} // namespace mf
