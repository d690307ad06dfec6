/*
 * Renders the part of a picture that a ZoomFrame shows, as a device-pixel image ready to paint.
 * request() and prepare() first look for a finished render with find(), then run() queues the rest
 * on a small pool and delivers each result back to this object. A view asked for ends in current_,
 * views made ahead end in prepared_, and a ticket taken when the work was queued decides whether a
 * late result still counts. render() is static and works only on what it is handed, so the workers
 * do not touch the renderer's own state.
 */
#include "ZoomRenderer.h"

#include "core/ThreadPriority.h"

#include <algorithm>
#include <cmath>

namespace mf {

namespace {

// A drawing is drawn afresh at its zoomed size up to this many pixels (64 MB);
// beyond, the largest drawing allowed is enlarged. Drawings kept per picture:
constexpr qint64 kMaxDrawingPixels = 16'000'000;
constexpr int kDrawingsKept = 3;

QSize drawingSize(const QSize& natural, double deviceScale)
{
    QSizeF size = QSizeF(natural) * deviceScale;
    // Both sides shrink by the same factor, which keeps the proportions: 8000x8000 is 64 million
    // pixels, so the factor is sqrt(16 / 64) = 0.5 and the drawing is 4000x4000.
    const double pixels = size.width() * size.height();
    if (pixels > double(kMaxDrawingPixels))
        size *= std::sqrt(double(kMaxDrawingPixels) / pixels);
    return size.toSize().expandedTo(QSize(1, 1));
}

} // namespace

QImage ZoomDrawings::at(const Picture& picture, const QSize& size)
{
    {
        // The lock covers only the lookup, not the drawing, so a slow drawing does not hold up a
        // render that needs another size. Two renders that miss the same size at once each draw
        // it.
        QMutexLocker lock(&mutex_);
        for (const QImage& made : made_)
            if (made.size() == size)
                return made;
    }
    QImage drawn = picture.rendered(size);
    QMutexLocker lock(&mutex_);
    made_.prepend(drawn);
    while (made_.size() > kDrawingsKept)
        made_.removeLast();
    return drawn;
}

ZoomRender ZoomRenderer::render(const Picture& picture, const ZoomFrame& frame, qreal dpr, ZoomDrawings* drawings)
{
    ZoomRender out{frame, dpr, {}, {}};
    const QSize natural = picture.naturalSize();
    if (picture.isNull() || natural.isEmpty() || frame.viewport.isEmpty() || frame.scale <= 0)
        return out;
    // The picture's part of the viewport, in whole device pixels.
    const QRectF placed(frame.origin * dpr, QSizeF(natural) * frame.scale * dpr);
    // Rounded outwards to whole pixels, so a partly covered edge pixel is still painted.
    const QRect device = placed.toAlignedRect().intersected(QRect(QPoint(), frame.viewport * dpr));
    if (device.isEmpty())
        return out;
    // The pixels to scale from: the picture's own, or a drawing made at the scale.
    QImage source = picture.image();
    if (picture.vectorSource()) {
        const QSize size = drawingSize(natural, frame.scale * dpr);
        source = drawings ? drawings->at(picture, size) : picture.rendered(size);
    }
    if (source.isNull())
        return out;
    // Device pixels per source pixel, and the whole source pixels under the view.
    const double perSource = frame.scale * dpr * natural.width() / source.width();
    const double perSourceY = frame.scale * dpr * natural.height() / source.height();
    const QRectF under((device.left() - placed.left()) / perSource, (device.top() - placed.top()) / perSourceY,
                       device.width() / perSource, device.height() / perSourceY);
    // Also rounded outwards: at high zoom the view often starts in the middle of a source pixel,
    // which has to be included whole.
    const QRect crop = under.toAlignedRect().intersected(source.rect());
    if (crop.isEmpty())
        return out;
    const QSize scaledSize(std::max(1, int(std::lround(crop.width() * perSource))),
                           std::max(1, int(std::lround(crop.height() * perSourceY))));
    // The crop shares the source's pixels; only the scaling reads them.
    const QImage part(source.constScanLine(crop.top()) + qsizetype(crop.left()) * (source.depth() / 8), crop.width(),
                      crop.height(), source.bytesPerLine(), source.format());
    QImage scaled;
    // Below 8 bits a pixel need not start on a byte, so the shared view cannot begin at the crop's
    // left edge and the crop is copied out first. At equal sizes the copy is needed too, since
    // part only borrows memory from source.
    if (source.depth() < 8)
        scaled = Picture::scaledSmoothly(source.copy(crop), scaledSize);
    else if (frame.scale > ViewerZoom::kSharpAbove)
        scaled = part.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    else if (scaledSize == crop.size())
        scaled = part.copy();
    else
        scaled = Picture::scaledSmoothly(part, scaledSize);
    // Where the scaled crop's corner lies in the viewport, and the view's part of it.
    const QPoint corner(int(std::lround(placed.left() + crop.left() * perSource)),
                        int(std::lround(placed.top() + crop.top() * perSourceY)));
    // The outward rounding of the crop can make the scaled image overhang the view; the overhang
    // is cut off here, and the image's place becomes the corner of what is left.
    const QRect kept = device.intersected(QRect(corner, scaled.size()));
    if (kept.isEmpty())
        return out;
    out.image = kept.size() == scaled.size() ? scaled : scaled.copy(kept.translated(-corner));
    // Converted on the worker to the formats Qt paints directly, so that painting need not
    // convert.
    const QImage::Format wanted =
        out.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (out.image.format() != wanted)
        out.image.convertTo(wanted);
    out.image.setDevicePixelRatio(dpr);
    out.at = kept.topLeft();
    return out;
}

ZoomRenderer::ZoomRenderer(QObject* parent) : QObject(parent), drawings_(std::make_shared<ZoomDrawings>())
{
    pool_.setMaxThreadCount(2);
    pool_.setExpiryTimeout(30000);
}

ZoomRenderer::~ZoomRenderer()
{
    // Queued renders are removed first; otherwise the wait would run through all of them as well.
    pool_.clear();
    pool_.waitForDone();
}

void ZoomRenderer::setPicture(const Picture& picture)
{
    picture_ = picture;
    // A new object rather than an emptied one: renders still running hold the old one through
    // their shared pointer, so a drawing of the former picture cannot get into the new picture's
    // list.
    drawings_ = std::make_shared<ZoomDrawings>();
    asked_.drop();
    ahead_.drop();
    askedFrame_ = ZoomFrame();
    askedDpr_ = 0;
    current_ = ZoomRender();
    prepared_.clear();
}

// The pointer leads into current_ or prepared_, so use it before the next setPicture(), prepare()
// or delivered render.
const ZoomRender* ZoomRenderer::find(const ZoomFrame& frame, qreal dpr) const
{
    if (current_.shows(frame, dpr))
        return &current_;
    for (const ZoomRender& r : prepared_)
        if (r.shows(frame, dpr))
            return &r;
    return nullptr;
}

void ZoomRenderer::request(const ZoomFrame& frame, qreal dpr)
{
    if (find(frame, dpr) || (asked_.pending() && askedFrame_ == frame && askedDpr_ == dpr))
        return;
    askedFrame_ = frame;
    askedDpr_ = dpr;
    run(frame, dpr, asked_.issue(), false);
}

void ZoomRenderer::prepare(const QList<ZoomFrame>& frames, qreal dpr)
{
    // What is already made for the new list stays.
    QList<ZoomRender> kept;
    // Renders are copied out while find() can still see the old list; prepared_ is replaced only
    // after the loop.
    QList<ZoomFrame> missing;
    for (const ZoomFrame& f : frames) {
        if (const ZoomRender* r = find(f, dpr))
            kept << *r;
        else
            missing << f;
    }
    prepared_ = kept;
    // One ticket for the whole list, so the next prepare() outdates all of its renders together.
    const LatestRequest::Ticket ticket = ahead_.issue();
    for (const ZoomFrame& f : missing)
        run(f, dpr, ticket, true);
}

void ZoomRenderer::run(const ZoomFrame& frame, qreal dpr, LatestRequest::Ticket ticket, bool ahead)
{
    // Counted down in the delivery before any early return, so isIdle() is right for dropped and
    // empty results too.
    ++running_;
    const Picture picture = picture_;
    runThenDeliver(
        pool_, this,
        [ticket, picture, drawings = drawings_, frame, dpr]() -> ZoomRender {
            lowerThisThreadPriority(BackgroundWork::Ahead);
            // Work outdated while it waited in the queue is skipped, but its empty result is still
            // delivered for the count.
            if (!ticket.isCurrent())
                return {};
            return render(picture, frame, dpr, drawings.get());
        },
        [this, ticket, ahead](ZoomRender&& r) {
            --running_;
            // Several ahead renders share a ticket, so it is only compared for them.
            if (ahead ? !ticket.isCurrent() : !asked_.accept(ticket))
                return;
            if (r.isNull())
                return;
            if (ahead)
                prepared_ << std::move(r);
            else
                current_ = std::move(r);
            emit ready();
        });
}

} // namespace mf
