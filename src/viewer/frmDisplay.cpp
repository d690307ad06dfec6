/*
 * The viewer window: it shows one picture, steps through the browser's file list, and passes keys,
 * wheel and mouse to the zoom or to the layout rules. A step goes through loadPicture(), which
 * either shows a prefetched picture at once or asks the loader, whose answer comes to
 * pictureLoaded(); both ways end in showPicture(). Layout follows one pattern: syncFromWindow()
 * reads the real window into the model in geo_, a rule of geo_ changes the model, and
 * applyGeometry() writes it back to the widgets. Keep that order, or the rules work from an old
 * place or frame size.
 */
#include "frmDisplay.h"

#include "PicturePrinter.h"
#include "ViewerPicture.h"
#include "browser/FileList.h"
#include "browser/PreviewPane.h"
#include "core/NativePath.h"
#include "core/SettingsStore.h"
#include "core/Twips.h"
#include "decoder/Decoder.h"
#include "frmSlideshow.h"
#include "hub/FileSelection.h"
#include "hub/WindowServices.h"
#include "ui/ButtonPictures.h"
#include "ui/Desktop.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace mf {

namespace {

QRect px(float left, float top, float width, float height)
{
    return twipsToPixels(left, top, width, height);
}

// A step taking longer than this shows the busy pointer.
constexpr int kBusyAfterMs = 100;

} // namespace

frmDisplay::frmDisplay(WindowServices& services, FileSelection& selection, const Decoder& decoder)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      services_(services), selection_(selection), decoder_(decoder), loader_(decoder), prefetch_(decoder),
      animation_(decoder.service())
{
    setObjectName(QStringLiteral("frmDisplay"));
    services_.adoptWindow(*this);
    // The window deletes itself after it is closed, so a plain pointer to it must not be used for
    // long after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Full Size Display"));
    setWindowIcon(ButtonPictures::windowIcon());
    // Creates the widgets, menu actions and zoom that the handlers below and the event filter use
    // without testing for null.
    buildControls();
    busy_.setSingleShot(true);
    busy_.setInterval(kBusyAfterMs);
    // The pointer changes only if a load outlasts the delay: loadPicture() starts the timer, and
    // showPicture() and pictureLoaded() stop it and reset the cursor.
    connect(&busy_, &QTimer::timeout, this, [this] { setCursor(Qt::BusyCursor); });
    connect(&loader_, &PictureLoader::loaded, this,
            [this](quint64, const QString& path, const DecodeResult& result) { pictureLoaded(path, result); });
    // An animated picture's frames replace the first frame as they come, at
    // the canvas size the layout was made for.
    connect(&animation_, &AnimationPlayer::frameShown, this, [this](const QImage& frame, qint64) {
        // Only the control gets the frame. picture_ stays the picture as loaded, which printing
        // and the layout use.
        Picture2->setPicture(Picture(PictureKind::Raster, frame, picture_.naturalSize()));
    });
    connect(&animation_, &AnimationPlayer::started, this, [this] { mnuPicturePopUp_Pause->setEnabled(true); });
    // Frames that stop coming part way: the first frame stays, and the reason is said.
    connect(&animation_, &AnimationPlayer::failed, this, [this](const QString& why) {
        mnuPicturePopUp_Pause->setEnabled(false);
        mnuPicturePopUp_Pause->setChecked(false);
        services_.messages().warn(this, why, errorCaption(kDamagedPicture));
    });
    // The window sees every key before the control that has the focus.
    qApp->installEventFilter(this);
}

frmDisplay::~frmDisplay()
{
    // Taken off while the members still exist, because events that arrive during their destruction
    // would otherwise reach eventFilter().
    qApp->removeEventFilter(this);
}

void frmDisplay::buildControls()
{
    const ViewerLayout& s = geo_.layout();
    resize(twipsToPixels(s.width, s.height));
    move(twipsToPixels(s.left), twipsToPixels(s.top));

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(px(-135, 0, 15345, 420));
    Image2->setPixmap(ButtonPictures::strip(Image2->size()));

    auto button = [this](const char* name, ButtonPictures::Glyph glyph, const QString& tip, QRect r) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(ButtonPictures::icon(glyph));
        // Leaves 3 pixels free on each side of the icon.
        b->setIconSize(r.size() - QSize(6, 6));
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        b->setGeometry(r);
        return b;
    };
    using ButtonPictures::Glyph;
    cmdClose = button("cmdClose", Glyph::Close, QStringLiteral("Close"), px(90, 45, 375, 330));
    cmdBack = button("cmdBack", Glyph::Back, QStringLiteral("Last Picture"), px(630, 45, 420, 330));
    cmdNext = button("cmdNext", Glyph::Next, QStringLiteral("Next Picture"), px(1080, 45, 420, 330));
    cmdPrint = button("cmdPrint", Glyph::Print, QStringLiteral("Print"), px(1665, 45, 420, 330));
    cmdHelp = button("cmdHelp", Glyph::Help, QStringLiteral("Help"), px(2925, 45, 420, 330));

    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Picture1->setLineWidth(1);
    Picture1->setAccessibleName(QStringLiteral("Viewing area"));
    // Qt clips a child widget to its parent, so a picture larger than the viewing area is cut at
    // the inner edge of Picture1's border and does not paint over it. applyGeometry() keeps this
    // widget inset by the border's width.
    clip_ = new QWidget(Picture1);
    clip_->setObjectName(QStringLiteral("Picture1Inside"));
    Picture2 = new ViewerPicture(clip_);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    // Needs both the control and the clipping widget, so it comes after them. It makes itself a
    // child of Picture2, which therefore deletes it.
    zoom_ = new ViewerZoomControl(*this, *Picture2, *clip_);

    imgHandUp = new QLabel(this);
    imgHandUp->setObjectName(QStringLiteral("imgHandUp"));
    imgHandUp->setPixmap(ButtonPictures::handCursor(false).pixmap());
    imgHandUp->hide();
    imgHandDown = new QLabel(this);
    imgHandDown->setObjectName(QStringLiteral("imgHandDown"));
    imgHandDown->setPixmap(ButtonPictures::handCursor(true).pixmap());
    imgHandDown->hide();

    mnuPicturePopUp = new QMenu(this);
    mnuPicturePopUp->setObjectName(QStringLiteral("mnuPicturePopUp"));
    mnuPicturePopUp_AutoCenter = mnuPicturePopUp->addAction(QStringLiteral("&Auto Center"));
    mnuPicturePopUp_AutoCenter->setObjectName(QStringLiteral("mnuPicturePopUp_AutoCenter"));
    mnuPicturePopUp_AutoCenter->setCheckable(true);
    mnuPicturePopUp_AutoFit = mnuPicturePopUp->addAction(QStringLiteral("Auto &Fit"));
    mnuPicturePopUp_AutoFit->setObjectName(QStringLiteral("mnuPicturePopUp_AutoFit"));
    mnuPicturePopUp_AutoFit->setCheckable(true);
    mnuPicturePopUp->addSeparator()->setObjectName(QStringLiteral("mnuPicturePopUp_BarZoom"));
    const auto zoomItem = [this](const char* name, const QString& caption) {
        QAction* item = mnuPicturePopUp->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        return item;
    };
    // The text after the tab is only shown in the menu's shortcut column. The keys themselves are
    // handled in eventFilter(), so a changed key has to be changed in both places.
    mnuPicturePopUp_ZoomIn = zoomItem("mnuPicturePopUp_ZoomIn", QStringLiteral("Zoom &In\t+"));
    mnuPicturePopUp_ZoomOut = zoomItem("mnuPicturePopUp_ZoomOut", QStringLiteral("Zoom &Out\t-"));
    mnuPicturePopUp_ActualSize = zoomItem("mnuPicturePopUp_ActualSize", QStringLiteral("Actual &Size\t1"));
    mnuPicturePopUp_Fit = zoomItem("mnuPicturePopUp_Fit", QStringLiteral("Fi&t\t0"));
    // The menu's zoom is around the point it was opened at.
    connect(mnuPicturePopUp_ZoomIn, &QAction::triggered, this, [this] { zoomIn(zoom_->menuAnchor()); });
    connect(mnuPicturePopUp_ZoomOut, &QAction::triggered, this, [this] { zoomOut(zoom_->menuAnchor()); });
    connect(mnuPicturePopUp_ActualSize, &QAction::triggered, this, [this] { zoomTo(1, zoom_->menuAnchor()); });
    connect(mnuPicturePopUp_Fit, &QAction::triggered, this, [this] { zoomToFit(); });
    mnuPicturePopUp->addSeparator()->setObjectName(QStringLiteral("mnuPicturePopUp_BarPause"));
    mnuPicturePopUp_Slideshow = zoomItem("mnuPicturePopUp_Slideshow", QStringLiteral("Sli&deshow\tF5"));
    connect(mnuPicturePopUp_Slideshow, &QAction::triggered, this, &frmDisplay::startSlideshow);
    mnuPicturePopUp_Pause = mnuPicturePopUp->addAction(QStringLiteral("&Pause Animation\tP"));
    mnuPicturePopUp_Pause->setObjectName(QStringLiteral("mnuPicturePopUp_Pause"));
    mnuPicturePopUp_Pause->setCheckable(true);
    // Off until the player reports that an animation has started; showPicture() turns it off again
    // for each new picture.
    mnuPicturePopUp_Pause->setEnabled(false);
    connect(mnuPicturePopUp_Pause, &QAction::triggered, this, [this] { togglePause(); });
    mnuPicturePopUp->addSeparator()->setObjectName(QStringLiteral("mnuPicturePopUp_Bar1"));
    mnuPicturePopUp_Close = mnuPicturePopUp->addAction(QStringLiteral("&Close"));
    mnuPicturePopUp_Close->setObjectName(QStringLiteral("mnuPicturePopUp_Close"));
    mnuPicturePopUp->addSeparator()->setObjectName(QStringLiteral("mnuPicturePopUp_Bar2"));
    mnuPicturePopUp_Background = mnuPicturePopUp->addAction(QStringLiteral("Set As Desktop &Background"));
    mnuPicturePopUp_Background->setObjectName(QStringLiteral("mnuPicturePopUp_Background"));
    connect(mnuPicturePopUp_Background, &QAction::triggered, this, [this] {
        // With no path there is no file to hand over, and the item does nothing.
        if (!shownPath_.isEmpty())
            services_.setAsBackground(shownPath_, this);
    });

    connect(cmdClose, &QToolButton::clicked, this, &QWidget::close);
    connect(mnuPicturePopUp_Close, &QAction::triggered, this, &QWidget::close);
    connect(Picture2, &ViewerPicture::doubleClicked, this, &QWidget::close);
    connect(cmdNext, &QToolButton::clicked, this, &frmDisplay::cmdNext_Click);
    connect(cmdBack, &QToolButton::clicked, this, &frmDisplay::cmdBack_Click);
    connect(cmdPrint, &QToolButton::clicked, this, &frmDisplay::cmdPrint_Click);
    connect(cmdHelp, &QToolButton::clicked, this, &frmDisplay::cmdHelp_Click);
    // Check marks mirror the flags; the handlers set them, not the menu.
    connect(mnuPicturePopUp_AutoCenter, &QAction::triggered, this, &frmDisplay::mnuPicturePopUp_AutoCenter_Click);
    connect(mnuPicturePopUp_AutoFit, &QAction::triggered, this, &frmDisplay::mnuPicturePopUp_AutoFit_Click);
    connect(Picture2, &ViewerPicture::pressed, this, &frmDisplay::Picture2_MouseDown);
    connect(Picture2, &ViewerPicture::moved, this, &frmDisplay::Picture2_MouseMove);
    connect(Picture2, &ViewerPicture::released, this, [this](Qt::MouseButton, QPointF) { Picture2_MouseUp(); });

    // Comes last because it places Picture1, clip_ and Picture2 and ends with a call into zoom_.
    applyGeometry();
}

// ---- Load and unload -----------------------------------------------------------

void frmDisplay::Form_Load()
{
    // Opened over the main window: start at its list's place in its folder.
    if (parentWidget() && parentWidget()->isVisible()) {
        stepping_.load(selection_.files().ListIndex());
        showStepping();
        FolderPrefix = selection_.files().Path();
        if (!FolderPrefix.endsWith(QLatin1Char('/')))
            FolderPrefix += QLatin1Char('/');
    }
    // The fit and centre switches as last saved, and their check marks.
    ViewerLayout& s = geo_.layout();
    s.autoCenterOn = services_.settings().autoCenter();
    s.autoFitOn = services_.settings().autoFit();
    mnuPicturePopUp_AutoCenter->setChecked(s.autoCenterOn);
    mnuPicturePopUp_AutoFit->setChecked(s.autoFitOn);
}

// Sets only the place in the list, the path prefix and the buttons; it loads no picture. Unlike
// Form_Load(), it takes the place from the caller and not from the list's selected row.
void frmDisplay::startAt(int index)
{
    stepping_.startAt(index, selection_.files().ListCount());
    FolderPrefix = selection_.files().Path();
    // File names are appended directly, so the prefix has to end in a slash: "/pics" becomes
    // "/pics/", while "/" stays as it is.
    if (!FolderPrefix.endsWith(QLatin1Char('/')))
        FolderPrefix += QLatin1Char('/');
    showStepping();
}

void frmDisplay::showStepping()
{
    cmdNext->setEnabled(stepping_.nextEnabled);
    cmdBack->setEnabled(stepping_.backEnabled);
}

void frmDisplay::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

void frmDisplay::Form_Unload()
{
    // A second call does nothing. The flag also makes eventFilter() ignore keys and wheel, since
    // the window still exists for a while between closing and deletion.
    if (unloaded_)
        return;
    unloaded_ = true;
    animation_.stop();
    // The counterpart of Form_Load(), which reads both switches; they are saved when the window
    // closes, not at each toggle.
    services_.settings().setAutoCenter(geo_.layout().autoCenterOn);
    services_.settings().setAutoFit(geo_.layout().autoFitOn);
}

// ---- Pictures and layout -------------------------------------------------------

void frmDisplay::showPicture(const Picture& picture, const QString& path, const QImage& painted)
{
    shownPath_ = path;
    // Whatever a step was still decoding is no longer wanted.
    loader_.cancel();
    busy_.stop();
    unsetCursor();
    // The former picture is kept in old while the control and the zoom change over, and is handed
    // on for release only after that.
    Picture old = std::exchange(picture_, picture);
    Picture2->setPicture(picture_, painted);
    // Asks the host for the shown picture's size, so picture_ must already be the new one. It also
    // returns the zoom to fit before the layout; still zoomed, the last step of applyGeometry()
    // would spread the control over the viewing area again.
    zoom_->newPicture();
    releaseInBackground(std::move(old));
    // Takes in any move of the window by the user, so that the rules lay out the new picture from
    // where the window is now.
    syncFromWindow();
    const QSizeF natural = picture_.naturalSizeTwips();
    geo_.showNewPicture(float(natural.width()), float(natural.height()));
    applyGeometry();
    // Copies geo_, so it has to follow the layout of this picture.
    prefetchNeighbours();
    // The file this picture came from, to animate it when it is animated: the
    // one at the viewer's place in the folder (or the last one loaded).
    const QString name = CurrentIndex() >= 0 ? selection_.files().List(CurrentIndex()) : QString();
    // Reset before start(), so that a started signal from the new animation is not undone here.
    mnuPicturePopUp_Pause->setChecked(false);
    mnuPicturePopUp_Pause->setEnabled(false);
    animation_.start(name.isEmpty() ? shownPath_ : FolderPrefix + name);
}

void frmDisplay::togglePause()
{
    if (!animation_.isAnimating())
        return;
    animation_.setPaused(!animation_.isPaused());
    // A click has already flipped the checkable item's mark, but the P key has not. Setting it
    // from the player's state gives the same result for both.
    mnuPicturePopUp_Pause->setChecked(animation_.isPaused());
}

void frmDisplay::startSlideshow()
{
    // The slideshow begins at the file at the viewer's place in the list. Without a place it gets
    // the last part of the shown path: "/pics/a.png" gives "a.png".
    frmSlideshow::start(services_, decoder_, selection_.files(),
                        CurrentIndex() >= 0 ? selection_.files().List(CurrentIndex())
                                            : shownPath_.section(QLatin1Char('/'), -1));
}

// Lays out the present picture again when a step or a load brought no new one. It drops the zoom
// but leaves picture_ and shownPath_ as they are.
void frmDisplay::Picture2Change()
{
    // The window is laid out around the picture at fit.
    zoom_->dropZoom();
    syncFromWindow();
    geo_.Picture2Change();
    applyGeometry();
}

// Acts only when the path equals the shown one character for character; anything else is ignored.
void frmDisplay::reloadIfShown(const QString& path)
{
    if (!path.isEmpty() && path == shownPath_)
        loadPicture(path);
}

// True means that the request was taken on, not that the picture is on screen. A prefetched
// picture is shown before the return; otherwise a failure turns up later, in pictureLoaded().
bool frmDisplay::loadPicture(const QString& path)
{
    if (std::optional<ViewerPrefetch::Prepared> ready = prefetch_.take(path)) {
        showPicture(ready->picture, path, ready->painted);
        return true;
    }
    // Decoded on a worker; the window is laid out when it arrives.
    loader_.request(path);
    // A timer already running is left alone, so quick repeated steps do not keep pushing the busy
    // pointer back.
    if (!busy_.isActive() && cursor().shape() != Qt::BusyCursor)
        busy_.start();
    return true;
}

void frmDisplay::pictureLoaded(const QString& path, const DecodeResult& result)
{
    // Ended before any message is shown, so the busy pointer does not appear over it.
    busy_.stop();
    unsetCursor();
    // An unreadable file keeps the picture, laid out again; one that needs
    // something installed (a decoder library, a sandbox) says what.
    if (isError(result) && showsItsReason(errorOf(result).number))
        services_.messages().warn(this, errorOf(result).description, errorCaption(errorOf(result).number));
    if (isError(result))
        Picture2Change();
    else
        showPicture(pictureOf(result), path);
}

void frmDisplay::prefetchNeighbours()
{
    const FileList& list = selection_.files();
    QStringList around;
    // The indexes are checked against the list: at index 0 of a longer list only 1 is wanted,
    // because -1 is dropped. Without a current place (-1) the candidates are 0 and -2, which
    // leaves the first file.
    for (const int i : {CurrentIndex() + 1, CurrentIndex() - 1}) {
        const QString name = i >= 0 && i < list.ListCount() ? list.List(i) : QString();
        if (!name.isEmpty())
            around << FolderPrefix + name;
    }
    // Each neighbour is made ready at the size the rules will give it, from
    // the layout as it is now (a window resized meanwhile scales it again).
    const ViewerGeometry geo = geo_;
    // Read here and captured by value along with the copy of the layout, so the function below
    // uses neither the window nor its widgets when it runs.
    const qreal dpr = Picture2->devicePixelRatioF();
    prefetch_.want(around, [geo, dpr](const Picture& picture) {
        ViewerGeometry next = geo;
        const QSizeF natural = picture.naturalSizeTwips();
        next.showNewPicture(float(natural.width()), float(natural.height()));
        const ViewerLayout& s = next.layout();
        if (!s.pictureVisible)
            return QSize();
        // The same conversion and 1x1 minimum as in applyGeometry(). They have to stay alike, or
        // the copy painted ahead would differ in size from the control that shows it.
        const QSize shown =
            px(s.pictureLeft, s.pictureTop, s.pictureWidth, s.pictureHeight).size().expandedTo(QSize(1, 1));
        return (QSizeF(shown) * dpr).toSize();
    });
}

// Brings the model in geo_ up to date with the screen and the real window. Sizes in the model are
// outer sizes in twips, frame included, while Qt's width() and height() leave the frame out.
void frmDisplay::syncFromWindow()
{
    ViewerLayout& s = geo_.layout();
    const QSize screen = services_.desktop().screenSizeTwips();
    s.screenWidth = float(screen.width());
    s.screenHeight = float(screen.height());
    // Before the window is shown its frame is not known, so only the screen size is taken.
    if (!isVisible())
        return;
    const QRect frame = frameGeometry();
    const float frameWidth = float((frame.width() - width()) * kTwipsPerPixel);
    const float frameHeight = float((frame.height() - height()) * kTwipsPerPixel);
    // If the model had a frame width of 0 and 120 twips are measured, a width of 6000 becomes
    // 6120; width minus frame is still 6000, so the inside does not change.
    if (frameWidth != s.frameWidth || frameHeight != s.frameHeight) {
        // The frame became known (or changed): the inner size is what the
        // window has, the outer size grows or shrinks around it.
        s.width += frameWidth - s.frameWidth;
        s.height += frameHeight - s.frameHeight;
        s.frameWidth = frameWidth;
        s.frameHeight = frameHeight;
        // Read by showEvent(), which clears it just before its own call.
        frameChanged_ = true;
    }
    // The user may have moved the window; keep the model where it is in pixels.
    if (frame.topLeft() != QPoint(twipsToPixels(s.left), twipsToPixels(s.top))) {
        // Overwritten only when the place differs in whole pixels, so a fraction of a pixel set by
        // the rules is not rounded away at each sync.
        s.left = float(frame.x() * kTwipsPerPixel);
        s.top = float(frame.y() * kTwipsPerPixel);
    }
}

// Writes the model to the widgets and changes nothing in the model. Call it after every rule of
// geo_ that may have altered the layout.
void frmDisplay::applyGeometry()
{
    const ViewerLayout& s = geo_.layout();
    // resize() on a visible window calls resizeEvent() before it returns. Without this flag that
    // event could be taken for the user's own resizing and run the rules again in the middle of
    // this method.
    applying_ = true;
    // Painting is held back until every widget has its new place, so no half-finished layout
    // appears.
    setUpdatesEnabled(false);
    if (!s.minimized) {
        // The model's size includes the frame but resize() takes the inside only, hence the
        // subtraction; the result is at least 1x1.
        const QSize client = twipsToPixels(s.width - s.frameWidth, s.height - s.frameHeight).expandedTo(QSize(1, 1));
        if (size() != client)
            resize(client);
    }
    const QPoint place(twipsToPixels(s.left), twipsToPixels(s.top));
    // move() sets the place of the outer frame, so a visible window is compared by its frame.
    // Before showing, pos() is what move() has set.
    if ((isVisible() ? frameGeometry().topLeft() : pos()) != place)
        move(place);
    Picture1->setGeometry(px(s.areaLeft, s.areaTop, s.areaWidth, s.areaHeight));
    const int border = twipsToPixels(s.areaBorder);
    // Relative to Picture1, whose child it is, so the inset starts from rect() and not from
    // geometry().
    clip_->setGeometry(Picture1->rect().adjusted(border, border, -border, -border));
    QRect pic = px(s.pictureLeft, s.pictureTop, s.pictureWidth, s.pictureHeight);
    pic.setSize(pic.size().expandedTo(QSize(1, 1)));
    Picture2->setGeometry(pic);
    switch (s.pointer) {
    case ViewerPointer::Default:
        Picture2->unsetCursor();
        break;
    case ViewerPointer::HandUp:
        Picture2->setCursor(ButtonPictures::handCursor(false));
        break;
    case ViewerPointer::HandDown:
        Picture2->setCursor(ButtonPictures::handCursor(true));
        break;
    }
    Picture2->setVisible(s.pictureVisible);
    // Has to come last: while zoomed it replaces the geometry, the visibility and the cursor that
    // were just given to Picture2. At fit it does nothing.
    zoom_->applyToControl();
    setUpdatesEnabled(true);
    applying_ = false;
}

void frmDisplay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ButtonPictures::stretchStrip(*Image2, width());
    if (applying_ || geo_.layout().minimized)
        return;
    const ViewerLayout& s = geo_.layout();
    // A resize can also be reported after applyGeometry() has returned, when applying_ is false
    // again. Such an event is recognised by its size, so this formula must match the one used
    // there.
    if (size() == twipsToPixels(s.width - s.frameWidth, s.height - s.frameHeight).expandedTo(QSize(1, 1)))
        return; // the size the rules set
    // The user's own resizing: take the new size and run the rules on it.
    syncFromWindow();
    ViewerLayout& m = geo_.layout();
    // Comes after the sync, which brings the frame sizes up to date and may itself change the
    // outer size; the outer size is then rebuilt from the inner size the user chose.
    m.width = float(width() * kTwipsPerPixel) + m.frameWidth;
    m.height = float(height() * kTwipsPerPixel) + m.frameHeight;
    geo_.Form_Resize();
    applyGeometry();
}

void frmDisplay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; changeEvent() deals with those.
    if (event->spontaneous())
        return;
    // Cleared so that after the sync it tells whether this showing revealed a different frame.
    frameChanged_ = false;
    syncFromWindow();
    // The first layout was made before the frame was known; make it again.
    if (frameChanged_ && !picture_.isNull())
        geo_.Picture2Change();
    geo_.Form_Resize();
    applyGeometry();
}

void frmDisplay::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    syncFromWindow();
    // Runs on restoring as well, where isMinimized() is false; the model then leaves its minimized
    // state and applyGeometry() sets the window's size again.
    geo_.setMinimized(isMinimized());
    applyGeometry();
}

// ---- Stepping ------------------------------------------------------------------

void frmDisplay::cmdNext_Click()
{
    // An unreadable file or a position past the end keeps the picture, which
    // is laid out again; the buttons follow the step either way.
    const int index = stepping_.next(selection_.files().ListCount());
    const QString name = selection_.files().List(index);
    if (name.isEmpty() || !loadPicture(FolderPrefix + name))
        Picture2Change();
    // Reads the state that next() left, not the outcome of the load, which may still be under way.
    showStepping();
}

void frmDisplay::cmdBack_Click()
{
    // A negative index means there is nothing to go back to; it becomes an empty name, and the
    // present picture is laid out again.
    const int index = stepping_.back();
    const QString name = index >= 0 ? selection_.files().List(index) : QString();
    showStepping();
    // Without a new picture (which was laid out as it loaded) the old one is laid out again.
    if (name.isEmpty() || !loadPicture(FolderPrefix + name))
        Picture2Change();
}

// ---- Keys, help, print ---------------------------------------------------------

bool frmDisplay::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application, so events for every window pass through here; false lets
    // them go on as usual.
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::Wheel) || unloaded_)
        return false;
    // Qt sends input to its window objects as well as to widgets. Objects that are not widgets are
    // let through, so the event is handled once, when it reaches a widget.
    auto* widget = qobject_cast<QWidget*>(watched);
    // Menus and message boxes are windows of their own, so their keys do not close or step this
    // viewer.
    if (!widget || widget->window() != this)
        return false;
    if (event->type() == QEvent::Wheel)
        return zoom_->wheel(*static_cast<QWheelEvent*>(event));
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Consumed as well as acted on, because Space would otherwise go on to press a tool button
    // that has the focus.
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        close();
        return true;
    }
    // Without a running animation P counts as an ordinary key and goes on to the stepping below.
    if (key == Qt::Key_P && animation_.isAnimating()) {
        togglePause();
        return true;
    }
    // Zoom keys return here, before otherKey(), and so leave the stepping state alone.
    if (zoom_->key(key))
        return true;
    if (key == Qt::Key_F5) {
        startSlideshow();
        return true;
    }
    // Told of the arrow and page keys too, before they step. The buttons are refreshed straight
    // after, because the tests below go by their enabled state.
    stepping_.otherKey(selection_.files().ListCount());
    showStepping();
    // The arrow and page keys step as the buttons do, while the button is enabled.
    const bool back = key == Qt::Key_Left || key == Qt::Key_PageUp;
    const bool next = key == Qt::Key_Right || key == Qt::Key_PageDown;
    if (!back && !next)
        return false;
    if (back && cmdBack->isEnabled())
        cmdBack_Click();
    else if (next && cmdNext->isEnabled())
        cmdNext_Click();
    // True even when the button is disabled, so an arrow key at the end of the list does not go on
    // to the focused control.
    return true;
}

void frmDisplay::cmdHelp_Click()
{
    // Right-aligned at the button's bottom-right corner.
    services_.popUpHelpMenu(mapToGlobal(QPoint(cmdHelp->x() + cmdHelp->width(), cmdHelp->y() + cmdHelp->height())));
}

void frmDisplay::cmdPrint_Click()
{
    if (picture_.isNull())
        return;
    QPrinter printer(QPrinter::HighResolution);
    // The print queue lists the job by the picture's name.
    printer.setDocName(displayName(shownPath_.section(QLatin1Char('/'), -1)));
    if (!services_.desktop().execPrintDialog(printer, this))
        return;
    // Read before the printer's own count is set to 1 below. The range is 0 to 32767, so 40000
    // asked for becomes 32767.
    const int copies = std::clamp(printer.copyCount(), 0, int(std::numeric_limits<std::int16_t>::max()));
    // Every copy is its own page; the driver is not asked for copies on top.
    printer.setCopyCount(1);
    PicturePrinter::print(printer, picture_, copies);
}

// ---- Fit, centre, pan ----------------------------------------------------------

void frmDisplay::mnuPicturePopUp_AutoCenter_Click()
{
    // Unlike Auto Fit, this leaves a zoom in place: the model changes now, and the zoom's
    // backToFit() carries the switch over as it stands then.
    syncFromWindow();
    geo_.toggleAutoCenter();
    mnuPicturePopUp_AutoCenter->setChecked(geo_.layout().autoCenterOn);
    applyGeometry();
}

void frmDisplay::mnuPicturePopUp_AutoFit_Click()
{
    // Auto Fit is a rule of the fit view: a zoomed picture goes back to it first.
    if (!zoom_->atFit())
        zoom_->backToFit();
    // After backToFit(), which may put back the whole layout saved when the zoom began; the toggle
    // then works on that layout.
    syncFromWindow();
    geo_.toggleAutoFit();
    mnuPicturePopUp_AutoFit->setChecked(geo_.layout().autoFitOn);
    applyGeometry();
}

void frmDisplay::Picture2_MouseDown(Qt::MouseButton button, QPointF pos)
{
    // Called for every button, even when it returns false, because it also records the point that
    // the menu's zoom items use as their anchor.
    if (zoom_->press(button, pos))
        return;
    // True means that the pop-up menu is wanted. Otherwise the rules may have begun a drag, and
    // the layout is applied to show it.
    if (geo_.mouseDown(button == Qt::LeftButton)) {
        mnuPicturePopUp->popup(Picture2->mapToGlobal(pos.toPoint()));
        return;
    }
    applyGeometry();
}

void frmDisplay::Picture2_MouseMove(QPointF pos)
{
    // Also notes the pointer's place and restarts the wait before views are made ahead, so it has
    // to see every move, at fit too.
    if (zoom_->move(pos))
        return;
    // The rules count in twips, the control's events in pixels.
    geo_.mouseMove(float(pos.x() * kTwipsPerPixel), float(pos.y() * kTwipsPerPixel));
    // Outside a drag there is nothing to lay out again, which keeps plain pointer moves cheap.
    if (geo_.layout().dragging)
        applyGeometry();
}

void frmDisplay::Picture2_MouseUp()
{
    // While zoomed the release ends the zoom's own pan, and the layout rules do not hear of it,
    // just as they did not hear of the left press.
    if (zoom_->release())
        return;
    geo_.mouseUp();
    applyGeometry();
}

} // namespace mf
