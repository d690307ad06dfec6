/*
 * Paints one picture, or the running frame of its animation, scaled to fit the pane. load() only
 * starts a decode and passes the result on through loaded(); the pane changes when setPicture() is
 * called. That call also starts or stops the animation, whose frames arrive in frame_ and are
 * painted in place of the picture. The scaled pixmap in cache_ is emptied whenever its source
 * changes, so paintEvent() scales again only then or when the size differs.
 */
#include "PreviewPane.h"

#include <QMouseEvent>
#include <QPainter>

namespace mf {

namespace {

// A load taking longer than this shows the busy pointer.
constexpr int kBusyAfterMs = 100;

} // namespace

PreviewPane::PreviewPane(const Decoder& decoder, QWidget* parent)
    : QFrame(parent), loader_(decoder), animation_(decoder.service())
{
    busy_.setSingleShot(true);
    busy_.setInterval(kBusyAfterMs);
    connect(&busy_, &QTimer::timeout, this, [this] { window()->setCursor(Qt::BusyCursor); });
    connect(&loader_, &PictureLoader::loaded, this, [this](quint64, const QString& path, const DecodeResult& result) {
        // A timer still running means the pointer was never changed: a decode of 40 ms just stops
        // it, while one of 300 ms has the busy pointer to take away.
        if (busy_.isActive())
            busy_.stop();
        else
            window()->unsetCursor();
        emit loaded(path, result);
    });
    connect(&animation_, &AnimationPlayer::frameShown, this, [this](const QImage& frame, qint64) {
        frame_ = frame;
        cache_ = QPixmap();
        update();
    });
    // Frames that stop coming part way: the first frame comes back, and the
    // reason is written across the pane's foot (a box would stop the person
    // browsing at every such file).
    connect(&animation_, &AnimationPlayer::failed, this, [this](const QString& why) {
        // With no frame, paintEvent() falls back to the picture itself.
        frame_ = QImage();
        cache_ = QPixmap();
        stopped_ = why;
        setToolTip(stopped_);
        setAccessibleDescription(stopped_);
        update();
    });
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setAccessibleName(QStringLiteral("Preview"));
}

void PreviewPane::setPicture(const Picture& picture, const QString& sourcePath)
{
    picture_ = picture;
    sourcePath_ = sourcePath;
    cache_ = QPixmap();
    frame_ = QImage();
    if (!stopped_.isEmpty()) {
        stopped_.clear();
        setToolTip(QString());
        setAccessibleDescription(QString());
    }
    update();
    // Animated files play fitted to the pane (device pixels), decoded on a worker.
    if (sourcePath.isEmpty() || picture.isNull() || picture.vectorSource())
        animation_.stop();
    else
        animation_.start(sourcePath, contentsRect().size() * devicePixelRatioF());
}

void PreviewPane::load(const QString& path, const QSize& box)
{
    loader_.request(path, box);
    // A further request does not restart the timer, so the delay counts from the first: with
    // requests at 0 and 60 ms and no result yet, the pointer turns busy at about 100 ms.
    if (!busy_.isActive() && window()->cursor().shape() != Qt::BusyCursor)
        busy_.start();
}

QRectF PreviewPane::fitRect(const QSizeF& picture, const QRectF& area)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    // The smaller ratio lets both sides fit: 400x200 in 300x300 gives 0.75, so 300x150 placed 75
    // down. The check for empty sizes above keeps this from dividing by zero.
    const double factor = std::min(area.width() / picture.width(), area.height() / picture.height());
    const QSizeF size(picture.width() * factor, picture.height() * factor);
    return QRectF(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
                  size.width(), size.height());
}

void PreviewPane::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (picture_.isNull())
        return;
    const QRectF target = fitRect(QSizeF(picture_.naturalSize()), QRectF(contentsRect()));
    if (target.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    // Rounding could bring a very thin picture to a height or width of 0, hence the minimum of one
    // pixel.
    const QSize devSize = (target.size() * dpr).toSize().expandedTo(QSize(1, 1));
    if (cache_.isNull() || cache_.size() != devSize) {
        cache_ = QPixmap::fromImage(frame_.isNull()
                                        ? picture_.rendered(devSize)
                                        : frame_.scaled(devSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // The pixmap is in device pixels; the ratio makes it cover the target's size in the pane's
        // own units.
        cache_.setDevicePixelRatio(dpr);
    }
    QPainter p(this);
    p.drawPixmap(target.topLeft(), cache_);
    // A band along the bottom says why an animation stopped, or what is
    // special about the picture (a metafile that draws nothing).
    const QString caption = !stopped_.isEmpty() ? stopped_ : picture_.note();
    if (!caption.isEmpty()) {
        const QRect area = contentsRect();
        const int line = fontMetrics().height() + 4;
        // QRect's bottom() is the last row inside it, so the 1 is added back: with rows 0 to 99
        // and a line of 20, the band covers 80 to 99.
        const QRect band(area.left(), area.bottom() - line + 1, area.width(), line);
        p.fillRect(band, palette().color(QPalette::ToolTipBase));
        p.setPen(palette().color(QPalette::ToolTipText));
        p.drawText(band.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(caption, Qt::ElideRight, band.width() - 8));
    }
}

void PreviewPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

} // namespace mf
