/*
 * Draws or resizes a picture from one of two stores: a vector source, which is tried first, or the
 * pixels in image_, which serve when there is no source or it fails. The constructors settle the
 * kind, and a picture built without its pixels or source counts as null, which rendered and paint
 * turn away. The static size helpers also serve the raster decoder, which fits the box before
 * reading and scales afterwards.
 */
#include "decoder/local/Picture.h"

#include "core/Twips.h"

#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace mf {

// kind_ is declared before image_ and so initialised first: the null test sees the image before it
// is moved from.
Picture::Picture(PictureKind kind, QImage image, QSize naturalSize)
    : kind_(image.isNull() ? PictureKind::None : kind), image_(std::move(image)), naturalSize_(naturalSize)
{
}

Picture::Picture(std::shared_ptr<const VectorSource> source, QSize naturalSize, QImage preview)
    : kind_(source ? PictureKind::Metafile : PictureKind::None), image_(std::move(preview)), naturalSize_(naturalSize),
      source_(std::move(source))
{
}

// Returns false with nothing painted, so that Picture::paint can fall back on its preview. With
// maxSide 4000 and maxPixels 2,000,000, a 10000 x 5000 target becomes 4000 x 2000, then 2000 x
// 1000.
bool VectorSource::paintRendered(QPainter& painter, const QRectF& target, int maxSide, qint64 maxPixels) const
{
    if (target.isEmpty())
        return false;
    const QRectF device = painter.deviceTransform().mapRect(target);
    QSize px(std::max(1, int(std::ceil(device.width()))), std::max(1, int(std::ceil(device.height()))));
    const int side = std::max(px.width(), px.height());
    if (side > maxSide)
        px = QSize(std::max(1, px.width() * maxSide / side), std::max(1, px.height() * maxSide / side));
    const qint64 pixels = qint64(px.width()) * px.height();
    if (pixels > maxPixels) {
        // Both sides shrink by k, so the pixel count shrinks by its square.
        const double k = std::sqrt(double(maxPixels) / double(pixels));
        px = QSize(std::max(1, int(px.width() * k)), std::max(1, int(px.height() * k)));
    }
    const QImage image = render(px);
    if (image.isNull())
        return false;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
    return true;
}

QSizeF Picture::naturalSizeTwips() const
{
    return QSizeF(naturalSize_.width() * double(kTwipsPerPixel), naturalSize_.height() * double(kTwipsPerPixel));
}

QImage Picture::rendered(const QSize& size) const
{
    if (isNull() || size.isEmpty())
        return {};
    // A drawing already made at this size (decoded for a box it fits) is
    // the same as one drawn afresh.
    if (source_ && image_.size() == size)
        return image_;
    if (source_) {
        QImage out = source_->render(size);
        if (!out.isNull())
            return out;
    }
    if (image_.isNull())
        return {};
    if (image_.size() == size)
        return image_;
    return scaledSmoothly(image_, size);
}

QSize Picture::fitInside(const QSize& natural, const QSize& box)
{
    // An empty result tells the caller to keep the natural size. A 10000 x 2 picture in a 100 x
    // 100 box scales to 100 x 0, which expandedTo lifts to 100 x 1.
    if (box.isEmpty() || natural.isEmpty() || (natural.width() <= box.width() && natural.height() <= box.height()))
        return {};
    return natural.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage Picture::scaledSmoothly(const QImage& image, const QSize& size)
{
    if (image.colorCount() == 0 && image.depth() >= 8)
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Premultiplied alpha keeps the colour of transparent pixels from bleeding into their
    // neighbours when blended.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void Picture::paint(QPainter& painter, const QRectF& target) const
{
    if (isNull() || target.isEmpty())
        return;
    if (source_ && source_->paint(painter, target))
        return;
    if (!image_.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image_);
        painter.restore();
    }
}

void releaseInBackground(Picture&& picture)
{
    // Small pictures are freed at once: a worker costs more than that.
    constexpr qint64 kLargeBytes = qint64(8) << 20;
    if (picture.isNull() || picture.image().sizeInBytes() < kLargeBytes) {
        picture = Picture();
        return;
    }
    // The job owns the picture and drops its reference on the worker; pixels shared with another
    // copy live on.
    QThreadPool::globalInstance()->start([held = std::move(picture)]() mutable { held = Picture(); });
}

} // namespace mf
