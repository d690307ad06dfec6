#pragma once

#include "ViewerGeometry.h"
#include "ViewerPrefetch.h"
#include "ViewerStepping.h"
#include "ViewerZoomControl.h"
#include "decoder/PictureLoader.h"
#include "decoder/animation/AnimationPlayer.h"
#include "decoder/local/Picture.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;

namespace mf {

class WindowServices;
class FileSelection;
class ViewerPicture;

// The full-size viewer: one picture at its natural size (or fitted) below a
// small toolbar, with stepping through the main window's folder, printing and
// help. Modeless and owned by the main window; reused while it is open.
// Stepping never decodes on the user-interface thread: the neighbours are
// decoded ahead, and a step onto one not ready yet keeps the picture shown
// until the new one has decoded (the latest step winning).
class frmDisplay : public QWidget, private ViewerZoomControl::Host {
    Q_OBJECT
public:
    frmDisplay(WindowServices& services, FileSelection& selection, const Decoder& decoder);
    ~frmDisplay() override;

    // The load step: the position in the hidden list, the folder, and the two
    // settings.
    void Form_Load();
    // Places the viewer at an entry of the main window's hidden list (-1: none)
    // in its current folder; the stepping buttons follow that position.
    void startAt(int index);

    // Shows a new picture, read from the file at path: at its natural size,
    // the window laid out around it, fitted at once when Auto Fit calls for it.
    // `painted`, when given, is the picture already as the window paints it.
    void showPicture(const Picture& picture, const QString& path, const QImage& painted = QImage());
    // Lays the window out around the picture it holds.
    void Picture2Change();

    // True once the viewer has been closed (it is then deleted shortly).
    bool isUnloaded() const { return unloaded_; }

    std::int16_t CurrentIndex() const { return stepping_.CurrentIndex; }
    QString FolderPrefix;

    const ViewerLayout& layoutTwips() const { return geo_.layout(); }
    const Picture& picture() const { return picture_; }
    // A step's picture is still decoding.
    bool isLoading() const { return loader_.isPending(); }
    PictureLoader& loader() { return loader_; }
    // The picture shown animates (GIF, WebP, APNG) in this player.
    AnimationPlayer& animation() { return animation_; }
    // P: pauses the animation on its frame, or goes on.
    void togglePause();
    // F5: a slideshow of the folder from the picture shown.
    void startSlideshow();
    ViewerPrefetch& prefetch() { return prefetch_; }

    // Zoom: a step in or out around a point of the viewing area (its own
    // pixels), a scale around a point, and back to fit (the layout's own
    // size, or the whole picture in the viewing area where that is larger).
    void zoomIn(const QPointF& anchor) { zoom_->zoomIn(anchor); }
    void zoomOut(const QPointF& anchor) { zoom_->zoomOut(anchor); }
    void zoomTo(double scale, const QPointF& anchor) { zoom_->zoomTo(scale, anchor); }
    void zoomToFit() { zoom_->zoomToFit(); }
    const ViewerZoom& zoom() const { return zoom_->zoom(); }
    // The views of the next zoom steps are still being made.
    bool isPreparingZoom() const { return zoom_->isPreparing(); }
    // The viewing area inside its border, which clips the picture.
    QWidget* viewingArea() const { return clip_; }

    // Controls (members and objectNames share their names).
    QLabel* Image2 = nullptr;
    QToolButton* cmdClose = nullptr;
    QToolButton* cmdBack = nullptr;
    QToolButton* cmdNext = nullptr;
    QToolButton* cmdPrint = nullptr;
    QToolButton* cmdHelp = nullptr;
    QFrame* Picture1 = nullptr;
    ViewerPicture* Picture2 = nullptr;
    QLabel* imgHandUp = nullptr;
    QLabel* imgHandDown = nullptr;
    QMenu* mnuPicturePopUp = nullptr;
    QAction* mnuPicturePopUp_AutoCenter = nullptr;
    QAction* mnuPicturePopUp_AutoFit = nullptr;
    QAction* mnuPicturePopUp_ZoomIn = nullptr;
    QAction* mnuPicturePopUp_ZoomOut = nullptr;
    QAction* mnuPicturePopUp_ActualSize = nullptr;
    QAction* mnuPicturePopUp_Fit = nullptr;
    QAction* mnuPicturePopUp_Slideshow = nullptr;
    QAction* mnuPicturePopUp_Pause = nullptr;
    QAction* mnuPicturePopUp_Close = nullptr;
    QAction* mnuPicturePopUp_Background = nullptr;
    // The file the picture shown came from.
    const QString& shownPath() const { return shownPath_; }
    // Another program rewrote this file: when it is the one shown, it is
    // read again and shown as it is now.
    void reloadIfShown(const QString& path);

public slots:
    void cmdNext_Click();
    void cmdBack_Click();
    void cmdPrint_Click();
    void cmdHelp_Click();
    void mnuPicturePopUp_AutoCenter_Click();
    void mnuPicturePopUp_AutoFit_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void Form_Unload();
    bool loadPicture(const QString& path);
    void pictureLoaded(const QString& path, const DecodeResult& result);
    void prefetchNeighbours();
    void syncFromWindow();
    void showStepping();
    void applyGeometry();
    void Picture2_MouseDown(Qt::MouseButton button, QPointF pos);
    void Picture2_MouseMove(QPointF pos);
    void Picture2_MouseUp();
    // What the zoom borrows of the window.
    const Picture& shownPicture() const override { return picture_; }
    ViewerGeometry& layoutRules() override { return geo_; }
    void syncLayout() override { syncFromWindow(); }
    void applyLayout() override { applyGeometry(); }
    QSize windowSize() const override { return size(); }
    bool windowVisible() const override { return isVisible(); }

    WindowServices& services_;
    FileSelection& selection_;
    ViewerGeometry geo_;
    ViewerStepping stepping_;
    Picture picture_;
    QWidget* clip_ = nullptr; // the viewing area inside its border
    bool unloaded_ = false;
    bool applying_ = false;
    bool frameChanged_ = false;
    QString shownPath_;
    Decoder decoder_;
    PictureLoader loader_;
    ViewerPrefetch prefetch_;
    QTimer busy_;
    AnimationPlayer animation_;
    ViewerZoomControl* zoom_ = nullptr; // a child of the picture control
};

} // namespace mf
