/*
 * Shows a folder's pictures one after another over a whole screen, by timer or by key. order_
 * hands out positions in paths_, a negative one meaning there is nowhere to go. go() takes a
 * position's picture from prefetch_ when it is ready and otherwise asks loader_, whose answer
 * comes back through arrived(). Both ways end in display(), which swaps the picture, restarts the
 * timer unless paused, and has the neighbours prepared. Settings changed from the menu are saved
 * at once.
 */
#include "frmSlideshow.h"

#include "browser/FileList.h"
#include "core/Errors.h"
#include "core/NativePath.h"
#include "core/SettingsStore.h"
#include "hub/WindowServices.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace mf {

namespace {

// A skipped file's note stays this long; the pointer hides after this long at rest.
constexpr int kNoteMs = 4000;
constexpr int kPointerHidesMs = 2000;
constexpr std::array kSecondsChoices{1, 2, 3, 5, 8, 10, 15, 20, 30, 45, 60};

// The size in device pixels a picture is shown at in a box: its own (at the
// screen's density) or, when larger, fitted inside, proportions kept.
QSize shownSize(const QSize& natural, const QSize& box, qreal dpr)
{
    // At least 1x1, so a tiny picture cannot round down to nothing. An 800x600 picture at a
    // density of 1.5 has an own size of 1200x900, which is kept when fitInside gives an empty
    // size.
    const QSize own = (QSizeF(natural) * dpr).toSize().expandedTo(QSize(1, 1));
    const QSize fitted = Picture::fitInside(own, box);
    return fitted.isEmpty() ? own : fitted;
}

} // namespace

// start is an index into paths. The window deletes itself on closing, so it must be created with
// new.
frmSlideshow::frmSlideshow(WindowServices& services, const Decoder& decoder, const QStringList& paths, int start)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), services_(services), paths_(paths),
      order_(int(paths.size()), start, services.settings().slideshowShuffle(), services.settings().slideshowLoop()),
      prefetch_(decoder), loader_(decoder), seconds_(services.settings().slideshowSeconds())
{
    setObjectName(QStringLiteral("frmSlideshow"));
    services_.adoptWindow(*this);
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt no longer clears the background, so paintEvent must cover the whole window itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QStringLiteral("Slideshow"));
    setAccessibleName(QStringLiteral("Slideshow"));
    // Without tracking, moves arrive only while a button is held, and a hidden pointer would not
    // come back on a plain move.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Single shot: display() starts it again for each picture, so a slow decode never lets ticks
    // pile up.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A timed step goes forward even if the last key went back, so an unreadable file met here
        // is skipped forward.
        direction_ = 1;
        go(order_.next());
    });
    noteTimer_.setSingleShot(true);
    noteTimer_.setInterval(kNoteMs);
    // When a passing note runs out during a pause, "Paused" takes its place again.
    connect(&noteTimer_, &QTimer::timeout, this, [this] { say(paused_ ? QStringLiteral("Paused") : QString()); });
    pointerTimer_.setSingleShot(true);
    pointerTimer_.setInterval(kPointerHidesMs);
    connect(&pointerTimer_, &QTimer::timeout, this, [this] { setCursor(Qt::BlankCursor); });
    connect(&loader_, &PictureLoader::loaded, this,
            [this](quint64, const QString& path, const DecodeResult& result) { arrived(path, result); });
    buildMenu();
    pointerTimer_.start();
    // Comes last, because a result can be received only once the loader is connected.
    go(order_.current());
}

frmSlideshow::~frmSlideshow() = default;

// Returns null, after a warning, when the list is empty. Otherwise the window returned owns itself
// until it is closed.
frmSlideshow* frmSlideshow::start(WindowServices& services, const Decoder& decoder, const FileList& files,
                                  const QString& startName)
{
    QString folder = files.Path();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QStringList paths;
    // Stays at the first picture when startName is not in the list.
    int start = 0;
    for (int i = 0; i < files.ListCount(); ++i) {
        if (files.List(i) == startName)
            start = i;
        paths << folder + files.List(i);
    }
    if (paths.isEmpty()) {
        services.warn(QStringLiteral("This folder holds no pictures to show."), QStringLiteral("Slideshow"));
        return nullptr;
    }
    auto* show = new frmSlideshow(services, decoder, paths, start);
    // The screen the pointer is on, covered whole even where no window
    // manager makes a full-screen window so.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    // screenAt gives null when the pointer's position lies on no screen.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    show->setGeometry(screen->geometry());
    show->showFullScreen();
    show->raise();
    show->activateWindow();
    return show;
}

void frmSlideshow::buildMenu()
{
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("mnuSlideshow"));
    pauseItem_ = menu_->addAction(QStringLiteral("&Pause\tSpace"), this, [this] { setPaused(!paused_); });
    pauseItem_->setCheckable(true);
    menu_->addAction(QStringLiteral("&Next Picture\tRight"), this, [this] { step(1); });
    menu_->addAction(QStringLiteral("&Last Picture\tLeft"), this, [this] { step(-1); });
    menu_->addSeparator();
    QMenu* every = menu_->addMenu(QStringLiteral("&Every"));
    // The group is exclusive by default, so one duration at a time carries the mark.
    auto* group = new QActionGroup(every);
    for (const int s : kSecondsChoices) {
        QAction* item = every->addAction(s == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(s),
                                         this, [this, s] { setSeconds(s); });
        item->setCheckable(true);
        item->setData(s);
        group->addAction(item);
        secondsItems_ << item;
    }
    shuffleItem_ = menu_->addAction(QStringLiteral("&Shuffle"), this, [this](bool on) { setShuffle(on); });
    shuffleItem_->setCheckable(true);
    loopItem_ = menu_->addAction(QStringLiteral("L&oop"), this, [this](bool on) { setLoop(on); });
    loopItem_->setCheckable(true);
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("En&d Slideshow\tEsc"), this, &QWidget::close);
    // The marks are set from the current state each time the menu opens, since Space changes the
    // pause without it. setChecked does not emit triggered, so none of the handlers run here.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        pauseItem_->setChecked(paused_);
        shuffleItem_->setChecked(order_.shuffled());
        loopItem_->setChecked(order_.loops());
        for (QAction* item : secondsItems_)
            item->setChecked(item->data().toInt() == seconds_);
    });
}

// ---- Pictures ------------------------------------------------------------------

void frmSlideshow::go(int position)
{
    if (position < 0) {
        // At the end of a show that does not loop: the last picture stays.
        timer_.stop();
        say(QStringLiteral("End of the slideshow"), true);
        return;
    }
    const QString& path = paths_[position];
    // Already decoded ahead and painted, so it is shown at once without a wait.
    if (std::optional<ViewerPrefetch::Prepared> ready = prefetch_.take(path)) {
        display(ready->picture, ready->painted, path);
        return;
    }
    // Decoded on a worker; the picture shown stays until it arrives.
    timer_.stop();
    // The timer is stopped first so that decoding time does not count; display() starts it again,
    // or arrived() deals with a failure.
    loader_.request(path);
}

void frmSlideshow::arrived(const QString& path, const DecodeResult& result)
{
    if (!isError(result)) {
        // The empty image never matches the size wanted, which makes paintEvent render the picture
        // itself.
        display(pictureOf(result), QImage(), path);
        return;
    }
    // Skipped with a note, and out of the show; it goes on the way it was going.
    const QString skipped = QStringLiteral("Skipped %1: %2")
                                .arg(displayName(path.section(QLatin1Char('/'), -1)), errorOf(result).description);
    // Only the order loses the entry; paths_ keeps its length, so the other positions stay valid.
    const int after = order_.dropCurrent();
    // Nothing is left in the order, so there is no position to go to in either direction.
    if (order_.current() < 0) {
        timer_.stop();
        say(QStringLiteral("None of these pictures could be shown"), true);
        return;
    }
    say(skipped);
    if (direction_ < 0) {
        // Back onto it: on to the one before it, or, at the first, the one shown stays.
        if (const int before = order_.previous(); before >= 0)
            go(before);
        else if (!paused_)
            timer_.start(seconds_ * 1000);
        return;
    }
    // The dropped file was the last one going forward. The skip note and the end note are joined,
    // as a second say() would replace the first.
    if (after < 0) {
        timer_.stop();
        say(skipped + QStringLiteral(". End of the slideshow"), true);
        return;
    }
    go(after);
}

void frmSlideshow::display(const Picture& picture, const QImage& painted, const QString& path)
{
    // The old picture is moved out and handed over, so its memory need not be freed here while the
    // window waits.
    Picture old = std::exchange(picture_, picture);
    releaseInBackground(std::move(old));
    painted_ = painted;
    shownPath_ = path;
    setAccessibleDescription(displayName(path.section(QLatin1Char('/'), -1)));
    update();
    // Counted from the moment the picture is shown: 5 seconds gives 5000 ms. During a pause, a
    // step shows its picture and leaves the timer stopped.
    if (!paused_)
        timer_.start(seconds_ * 1000);
    prefetchAround();
    emit shown(path);
}

// In device pixels. It must agree with the size prefetchAround() asks for, or pictures painted
// ahead would be rendered a second time.
QSize frmSlideshow::paintSize(const Picture& picture) const
{
    return shownSize(picture.naturalSize(), size() * devicePixelRatioF(), devicePixelRatioF());
}

void frmSlideshow::prefetchAround()
{
    QStringList around;
    // Next and previous can be the same file, which is then asked for once.
    for (const int p : {order_.peekNext(), order_.peekPrevious()})
        if (p >= 0 && !around.contains(paths_[p]))
            around << paths_[p];
    // Before the window is visible its own size is not yet the full-screen one, so the screen's is
    // used.
    const QSize box = isVisible() ? size() * devicePixelRatioF() : screen()->size() * screen()->devicePixelRatio();
    const qreal dpr = isVisible() ? devicePixelRatioF() : screen()->devicePixelRatio();
    // Box and density are captured by value, so the sizing does not reach back into the window
    // when it is called.
    prefetch_.want(around, [box, dpr](const Picture& p) { return shownSize(p.naturalSize(), box, dpr); });
}

// painted_ needs no clearing here, because paintEvent compares its size with the one wanted.
void frmSlideshow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Made ahead for another size: made again for this one.
    prefetch_.want({});
    prefetchAround();
}

void frmSlideshow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!picture_.isNull()) {
        const QSize device = paintSize(picture_);
        // Rendered only when the size differs, then kept for later repaints, such as those for a
        // note.
        if (painted_.size() != device)
            painted_ = picture_.rendered(device);
        painted_.setDevicePixelRatio(devicePixelRatioF());
        // Drawing uses logical pixels: 3000x2000 at density 2 covers 1500x1000, which in a
        // 1920x1080 window starts at 210, 40.
        const QSizeF logical = QSizeF(device) / devicePixelRatioF();
        p.drawImage(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), painted_);
    }
    if (!note_.isEmpty()) {
        QFont font = p.font();
        font.setPointSizeF(font.pointSizeF() * 1.3);
        p.setFont(font);
        // Only the size of this rectangle is used. Text of 200x20 gives a box of 224x32, and in a
        // window 1080 high its top is at 1024, leaving 24 below.
        const QRect text = p.fontMetrics().boundingRect(note_).adjusted(-12, -6, 12, 6);
        const QRect box(QPoint((width() - text.width()) / 2, height() - text.height() - 24), text.size());
        p.fillRect(box, QColor(0, 0, 0, 170));
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, note_);
    }
}

// ---- Controls ------------------------------------------------------------------

void frmSlideshow::say(const QString& note, bool lasting)
{
    note_ = note;
    // Empty, lasting and "Paused" notes stop the timer, so one left from an earlier note cannot
    // wipe them. The pause is recognised by its text, which must match the callers' exactly.
    if (!note.isEmpty() && !lasting && note != QLatin1String("Paused"))
        noteTimer_.start();
    else
        noteTimer_.stop();
    update();
}

void frmSlideshow::setPaused(bool paused)
{
    paused_ = paused;
    if (paused_) {
        timer_.stop();
        say(QStringLiteral("Paused"));
    } else {
        say(QString());
        // While a picture is still decoding the timer stays off; display() starts it on arrival,
        // now that paused_ is false. Otherwise the picture gets its full time again, not the
        // remainder.
        if (!loader_.isPending())
            timer_.start(seconds_ * 1000);
    }
}

void frmSlideshow::step(int direction)
{
    // Remembered so that arrived() can skip an unreadable file in the same direction.
    direction_ = direction;
    const int position = direction > 0 ? order_.next() : order_.previous();
    // Going back from the first does nothing, while going past the last reaches go(), which shows
    // the end note.
    if (position < 0 && direction < 0)
        return; // at the first picture shown
    go(position);
}

void frmSlideshow::setSeconds(int seconds)
{
    seconds_ = std::clamp(seconds, 1, 60);
    // A running count starts over with the new length. A stopped timer is left alone, so a pause
    // or a pending decode is not cut short.
    if (timer_.isActive())
        timer_.start(seconds_ * 1000);
    save();
}

void frmSlideshow::setShuffle(bool on)
{
    order_.setShuffle(on);
    // The picture shown stays, but its neighbours may now be others.
    prefetchAround();
    save();
}

void frmSlideshow::setLoop(bool on)
{
    order_.setLoop(on);
    // Looping decides whether the ends have a neighbour to prepare.
    prefetchAround();
    save();
}

void frmSlideshow::save()
{
    services_.settings().setSlideshow(seconds_, order_.shuffled(), order_.loops());
}

void frmSlideshow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Space:
        setPaused(!paused_);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        step(1);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        step(-1);
        return;
    default:
        // Other keys go to the base class, which lets them pass on unhandled.
        QWidget::keyPressEvent(event);
    }
}

void frmSlideshow::contextMenuEvent(QContextMenuEvent* event)
{
    // The pointer may be hidden at rest, and choosing from the menu needs it visible.
    unsetCursor();
    menu_->popup(event->globalPos());
}

void frmSlideshow::mouseMoveEvent(QMouseEvent* event)
{
    unsetCursor();
    // Each move restarts the full wait, so the pointer hides only after the mouse has rested.
    pointerTimer_.start();
    QWidget::mouseMoveEvent(event);
}

} // namespace mf
