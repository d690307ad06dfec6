#pragma once

#include "SlideshowOrder.h"
#include "ViewerPrefetch.h"
#include "decoder/PictureLoader.h"
#include "decoder/local/Picture.h"

#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QAction;
class QMenu;

namespace mf {

class FileList;
class WindowServices;

// The slideshow: a folder's pictures on the whole screen, each fitted to it
// (never enlarged) for a number of seconds, in the folder's order or shuffled,
// once or round and round. Space pauses, Escape ends, the arrows step; a
// right-click offers the same and the seconds, shuffle and loop, which the
// settings file keeps. The pictures on either side are decoded ahead, ready
// as painted, so each change is a swap; a file that cannot be shown is
// skipped with a note across the foot of the screen, and the show goes on.
class frmSlideshow : public QWidget {
    Q_OBJECT
public:
    // The pictures to show (whole paths, fixed for the show) and the one to begin with.
    frmSlideshow(WindowServices& services, const Decoder& decoder, const QStringList& paths, int start);
    ~frmSlideshow() override;

    // The folder's pictures from the one named (the first when it is not
    // there) in a new show on the whole screen; null, after a message, when
    // the folder has none.
    static frmSlideshow* start(WindowServices& services, const Decoder& decoder, const FileList& files,
                               const QString& startName);

    // The file shown (empty until the first has decoded), the note across
    // the foot (empty when none), paused or not.
    const QString& shownPath() const { return shownPath_; }
    const QString& note() const { return note_; }
    bool isPaused() const { return paused_; }
    int seconds() const { return seconds_; }
    const SlideshowOrder& order() const { return order_; }
    ViewerPrefetch& prefetch() { return prefetch_; }
    PictureLoader& loader() { return loader_; }
    // The picture as the last paint drew it (null before the first).
    const QImage& paintedCopy() const { return painted_; }

    void setPaused(bool paused);
    // One picture on (+1) or back (-1); the timer starts again.
    void step(int direction);
    void setSeconds(int seconds);
    void setShuffle(bool on);
    void setLoop(bool on);

signals:
    // A picture is on the screen.
    void shown(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenu();
    void go(int position);
    void display(const Picture& picture, const QImage& painted, const QString& path);
    void arrived(const QString& path, const DecodeResult& result);
    void prefetchAround();
    void say(const QString& note, bool lasting = false);
    void save();
    QSize paintSize(const Picture& picture) const;

    WindowServices& services_;
    QStringList paths_;
    SlideshowOrder order_;
    ViewerPrefetch prefetch_;
    PictureLoader loader_;
    QTimer timer_;
    QTimer noteTimer_;
    QTimer pointerTimer_;
    Picture picture_;
    QImage painted_;
    QString shownPath_;
    QString note_;
    int seconds_;
    int direction_ = 1;
    bool paused_ = false;
    QMenu* menu_ = nullptr;
    QAction* pauseItem_ = nullptr;
    QAction* shuffleItem_ = nullptr;
    QAction* loopItem_ = nullptr;
    QList<QAction*> secondsItems_;
};

} // namespace mf
